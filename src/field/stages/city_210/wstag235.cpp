// Stage 235.
#include "field/stage.h"

// Declares stage 235 with no story rules or ends.
STAGE_MODULE(235)
