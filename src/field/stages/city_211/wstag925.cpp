// Stage 925.
#include "field/stage.h"

STAGE_MODULE(925)
