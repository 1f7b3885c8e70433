// Stage 660.
#include "field/stage.h"

// Defines stage 660 as a plain module without story rules or ends.
STAGE_MODULE(660)
