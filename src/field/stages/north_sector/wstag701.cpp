// Stage 701.
#include "field/stage.h"

STAGE_MODULE(701)
