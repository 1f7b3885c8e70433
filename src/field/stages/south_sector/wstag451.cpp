// Stage 451.
#include "field/stage.h"

// Declares stage 451 with no story rules or event ends.
STAGE_MODULE(451)
