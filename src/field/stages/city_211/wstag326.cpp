// Stage 326.
#include "field/stage.h"

STAGE_MODULE(326)
