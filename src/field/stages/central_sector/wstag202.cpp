// Stage 202.
#include "field/stage.h"

// Declares stage 202 with no story rules or ends.
STAGE_MODULE(202)
