// Stage 340.
#include "field/stage.h"

// Declares stage 340 with no story rules or ends.
STAGE_MODULE(340)
