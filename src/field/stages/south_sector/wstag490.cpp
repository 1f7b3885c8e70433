// Stage 490.
#include "field/stage.h"

STAGE_MODULE(490)
