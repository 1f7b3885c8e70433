// Stage 955.
#include "field/stage.h"

// Declares stage 955 with no story rules or event ends.
STAGE_MODULE(955)
