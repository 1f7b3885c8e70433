// Stage 611.
#include "field/stage.h"

// Defines stage 611 as a plain module without story rules or ends.
STAGE_MODULE(611)
