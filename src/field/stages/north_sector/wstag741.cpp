// Stage 741.
#include "field/stage.h"

STAGE_MODULE(741)
