// Stage 926.
#include "field/stage.h"

STAGE_MODULE(926)
