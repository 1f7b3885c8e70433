// Stage 481.
#include "field/stage.h"

STAGE_MODULE(481)
