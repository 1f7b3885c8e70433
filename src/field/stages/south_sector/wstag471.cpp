// Stage 471.
#include "field/stage.h"

STAGE_MODULE(471)
