// Stage 685.
#include "field/stage.h"

STAGE_MODULE(685)
