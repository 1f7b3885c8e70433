// Stage 285.
#include "field/stage.h"

STAGE_MODULE(285)
