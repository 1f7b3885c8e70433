// Stage 948.
#include "field/stage.h"

// Declares stage 948 with no story rules or event ends.
STAGE_MODULE(948)
