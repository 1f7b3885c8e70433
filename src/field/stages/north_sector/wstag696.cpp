// Stage 696.
#include "field/stage.h"

// Declares stage 696 with no story rules or event ends.
STAGE_MODULE(696)
