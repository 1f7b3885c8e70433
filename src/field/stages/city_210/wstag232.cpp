// Stage 232.
#include "field/stage.h"

STAGE_MODULE(232)
