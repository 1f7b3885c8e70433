// Stage 615.
#include "field/stage.h"

STAGE_MODULE(615)
