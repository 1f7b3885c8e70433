// Stage 480.
#include "field/stage.h"

STAGE_MODULE(480)
