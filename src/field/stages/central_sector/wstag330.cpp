// Stage 330.
#include "field/stage.h"

// Declares stage 330 with no story rules or ends.
STAGE_MODULE(330)
