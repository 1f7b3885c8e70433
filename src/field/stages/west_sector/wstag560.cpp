// Stage 560.
#include "field/stage.h"

STAGE_MODULE(560)
