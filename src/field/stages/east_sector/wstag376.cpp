// Stage 376.
#include "field/stage.h"

STAGE_MODULE(376)
