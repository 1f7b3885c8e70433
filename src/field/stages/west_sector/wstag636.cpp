// Stage 636.
#include "field/stage.h"

// Defines stage 636 as a plain module without story rules or ends.
STAGE_MODULE(636)
