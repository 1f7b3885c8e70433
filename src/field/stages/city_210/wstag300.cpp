// Stage 300.
#include "field/stage.h"

STAGE_MODULE(300)
