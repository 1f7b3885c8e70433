// Stage 949.
#include "field/stage.h"

STAGE_MODULE(949)
