// Stage 295.
#include "field/stage.h"

STAGE_MODULE(295)
