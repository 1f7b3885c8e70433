// Stage 203.
#include "field/stage.h"

// Declares stage 203 with no story rules or ends.
STAGE_MODULE(203)
