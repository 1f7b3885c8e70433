// Stage 695.
#include "field/stage.h"

// Declares stage 695 with no story rules or event ends.
STAGE_MODULE(695)
