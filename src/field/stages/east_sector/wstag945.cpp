// Stage 945.
#include "field/stage.h"

// Declares stage 945 with no story rules or event ends.
STAGE_MODULE(945)
