// Stage 261.
#include "field/stage.h"

STAGE_MODULE(261)
