// Stage 200.
#include "field/stage.h"

STAGE_MODULE(200)
