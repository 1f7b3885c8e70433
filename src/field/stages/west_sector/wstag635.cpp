// Stage 635.
#include "field/stage.h"

STAGE_MODULE(635)
