// Stage 486.
#include "field/stage.h"

STAGE_MODULE(486)
