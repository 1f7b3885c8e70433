// Stage 950.
#include "field/stage.h"

// Declares stage 950 with no story rules or event ends.
STAGE_MODULE(950)
