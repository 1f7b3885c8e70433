// Stage 500.
#include "field/stage.h"

STAGE_MODULE(500)
