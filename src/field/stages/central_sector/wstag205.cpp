// Stage 205.
#include "field/stage.h"

STAGE_MODULE(205)
