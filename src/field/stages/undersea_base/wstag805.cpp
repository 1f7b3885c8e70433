// Stage 805.
#include "field/stage.h"

STAGE_MODULE(805)
