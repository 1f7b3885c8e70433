// Stage 691.
#include "field/stage.h"

// Declares stage 691 with no story rules or event ends.
STAGE_MODULE(691)
