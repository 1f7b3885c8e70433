// Stage 581.
#include "field/stage.h"

// Defines stage 581 as a plain module without story rules or ends.
STAGE_MODULE(581)
