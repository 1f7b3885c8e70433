// Stage 250.
#include "field/stage.h"

// Declares stage 250 with no story rules or ends.
STAGE_MODULE(250)
