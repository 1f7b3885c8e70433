// Stage 625.
#include "field/stage.h"

STAGE_MODULE(625)
