// Stage 715.
#include "field/stage.h"

// Declares stage 715 with no story rules or event ends.
STAGE_MODULE(715)
