// Stage 610.
#include "field/stage.h"

// Defines stage 610 as a plain module without story rules or ends.
STAGE_MODULE(610)
