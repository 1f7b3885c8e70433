// Stage 730.
#include "field/stage.h"

STAGE_MODULE(730)
