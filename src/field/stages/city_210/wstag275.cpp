// Stage 275.
#include "field/stage.h"

// Declares stage 275 with no story rules or ends.
STAGE_MODULE(275)
