// Stage 310.
#include "field/stage.h"

STAGE_MODULE(310)
