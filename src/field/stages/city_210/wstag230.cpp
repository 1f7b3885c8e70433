// Stage 230.
#include "field/stage.h"

// Declares stage 230 with no story rules or ends.
STAGE_MODULE(230)
