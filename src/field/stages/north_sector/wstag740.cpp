// Stage 740.
#include "field/stage.h"

STAGE_MODULE(740)
