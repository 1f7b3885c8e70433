// Stage 485.
#include "field/stage.h"

STAGE_MODULE(485)
