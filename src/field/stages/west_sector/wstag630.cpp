// Stage 630.
#include "field/stage.h"

STAGE_MODULE(630)
