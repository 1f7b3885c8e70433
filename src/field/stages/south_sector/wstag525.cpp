// Stage 525.
#include "field/stage.h"

STAGE_MODULE(525)
