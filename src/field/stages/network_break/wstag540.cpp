// Stage 540.
#include "field/stage.h"

// Declares stage 540 with no story rules or event ends.
STAGE_MODULE(540)
