// Stage 580.
#include "field/stage.h"

STAGE_MODULE(580)
