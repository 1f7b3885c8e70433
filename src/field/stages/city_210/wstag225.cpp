// Stage 225.
#include "field/stage.h"

STAGE_MODULE(225)
