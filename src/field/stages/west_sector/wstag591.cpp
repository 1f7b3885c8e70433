// Stage 591.
#include "field/stage.h"

// Defines stage 591 as a plain module without story rules or ends.
STAGE_MODULE(591)
