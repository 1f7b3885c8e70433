// Stage 218.
#include "field/stage.h"

// Declares stage 218 with no story rules or ends.
STAGE_MODULE(218)
