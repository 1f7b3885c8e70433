// Stage 385.
#include "field/stage.h"

STAGE_MODULE(385)
