// Stage 942.
#include "field/stage.h"

// Declares stage 942 with no story rules or ends.
STAGE_MODULE(942)
