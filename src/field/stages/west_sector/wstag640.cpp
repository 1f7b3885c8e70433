// Stage 640.
#include "field/stage.h"

STAGE_MODULE(640)
