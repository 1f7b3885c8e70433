// Stage 820.
#include "field/stage.h"

STAGE_MODULE(820)
