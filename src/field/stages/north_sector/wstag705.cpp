// Stage 705.
#include "field/stage.h"

// Declares stage 705 with no story rules or event ends.
STAGE_MODULE(705)
