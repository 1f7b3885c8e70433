// Stage 920.
#include "field/stage.h"

// Declares stage 920 with no story rules or ends.
STAGE_MODULE(920)
