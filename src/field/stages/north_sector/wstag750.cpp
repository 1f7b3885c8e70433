// Stage 750.
#include "field/stage.h"

STAGE_MODULE(750)
