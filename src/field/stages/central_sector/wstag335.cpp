// Stage 335.
#include "field/stage.h"

// Declares stage 335 with no story rules or ends.
STAGE_MODULE(335)
