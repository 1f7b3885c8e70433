// Stage 270.
#include "field/stage.h"

STAGE_MODULE(270)
