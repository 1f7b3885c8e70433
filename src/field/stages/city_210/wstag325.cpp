// Stage 325.
#include "field/stage.h"

STAGE_MODULE(325)
