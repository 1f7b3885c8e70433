// Stage 706.
#include "field/stage.h"

// Declares stage 706 with no story rules or event ends.
STAGE_MODULE(706)
