// Stage 346.
#include "field/stage.h"

// Declares stage 346 with no story rules or ends.
STAGE_MODULE(346)
