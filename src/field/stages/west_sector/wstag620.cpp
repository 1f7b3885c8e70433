// Stage 620.
#include "field/stage.h"

STAGE_MODULE(620)
