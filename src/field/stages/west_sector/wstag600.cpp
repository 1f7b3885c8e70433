// Stage 600.
#include "field/stage.h"

// Defines stage 600 as a plain module without story rules or ends.
STAGE_MODULE(600)
