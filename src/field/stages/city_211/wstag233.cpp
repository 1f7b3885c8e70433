// Stage 233.
#include "field/stage.h"

STAGE_MODULE(233)
