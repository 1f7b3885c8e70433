// Stage 441.
#include "field/stage.h"

// Declares stage 441 with no story rules or event ends.
STAGE_MODULE(441)
