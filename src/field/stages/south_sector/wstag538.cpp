// Stage 538.
#include "field/stage.h"

STAGE_MODULE(538)
