// Stage 680.
#include "field/stage.h"

STAGE_MODULE(680)
