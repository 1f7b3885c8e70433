// Stage 921.
#include "field/stage.h"

// Declares stage 921 with no story rules or ends.
STAGE_MODULE(921)
