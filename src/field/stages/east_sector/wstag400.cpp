// Stage 400.
#include "field/stage.h"

STAGE_MODULE(400)
