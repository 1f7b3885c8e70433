// Stage 596.
#include "field/stage.h"

// Defines stage 596 as a plain module without story rules or ends.
STAGE_MODULE(596)
