// Stage 571.
#include "field/stage.h"

// Defines stage 571 as a plain module without story rules or ends.
STAGE_MODULE(571)
