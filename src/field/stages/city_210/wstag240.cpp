// Stage 240.
#include "field/stage.h"

// Declares stage 240 with no story rules or ends.
STAGE_MODULE(240)
