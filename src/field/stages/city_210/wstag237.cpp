// Stage 237.
#include "field/stage.h"

STAGE_MODULE(237)
