// Stage 360.
#include "field/stage.h"

STAGE_MODULE(360)
