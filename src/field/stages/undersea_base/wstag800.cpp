// Stage 800.
#include "field/stage.h"

STAGE_MODULE(800)
