// Stage 320.
#include "field/stage.h"

STAGE_MODULE(320)
