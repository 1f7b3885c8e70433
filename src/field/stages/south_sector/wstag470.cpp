// Stage 470.
#include "field/stage.h"

// Declares stage 470 with no story rules or event ends.
STAGE_MODULE(470)
