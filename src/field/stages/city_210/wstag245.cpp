// Stage 245.
#include "field/stage.h"

// Declares stage 245 with no story rules or ends.
STAGE_MODULE(245)
