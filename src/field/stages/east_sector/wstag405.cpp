// Stage 405.
#include "field/stage.h"

STAGE_MODULE(405)
