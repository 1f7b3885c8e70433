// Stage 590.
#include "field/stage.h"

// Defines stage 590 as a plain module without story rules or ends.
STAGE_MODULE(590)
