// Stage 466.
#include "field/stage.h"

// Declares stage 466 with no story rules or event ends.
STAGE_MODULE(466)
