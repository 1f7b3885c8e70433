// Stage 341.
#include "field/stage.h"

// Declares stage 341 with no story rules or ends.
STAGE_MODULE(341)
