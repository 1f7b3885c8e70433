// Stage 220.
#include "field/stage.h"

STAGE_MODULE(220)
