// Stage 255.
#include "field/stage.h"

// Declares stage 255 with no story rules or ends.
STAGE_MODULE(255)
