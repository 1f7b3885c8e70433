// Stage 656.
#include "field/stage.h"

// Defines stage 656 as a plain module without story rules or ends.
STAGE_MODULE(656)
