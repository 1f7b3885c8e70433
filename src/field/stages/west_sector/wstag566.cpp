// Stage 566.
#include "field/stage.h"

// Defines stage 566 as a plain module without story rules or ends.
STAGE_MODULE(566)
