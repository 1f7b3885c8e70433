// Stage 219.
#include "field/stage.h"

// Declares stage 219 with no story rules or ends.
STAGE_MODULE(219)
