// Stage 475.
#include "field/stage.h"

STAGE_MODULE(475)
