// Stage 446.
#include "field/stage.h"

// Declares stage 446 with no story rules or event ends.
STAGE_MODULE(446)
