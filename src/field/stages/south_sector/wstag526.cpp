// Stage 526.
#include "field/stage.h"

STAGE_MODULE(526)
