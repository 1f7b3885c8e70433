// Stage 710.
#include "field/stage.h"

// Declares stage 710 with no story rules or event ends.
STAGE_MODULE(710)
