// Stage 366.
#include "field/stage.h"

STAGE_MODULE(366)
