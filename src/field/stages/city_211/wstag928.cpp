// Stage 928.
#include "field/stage.h"

STAGE_MODULE(928)
