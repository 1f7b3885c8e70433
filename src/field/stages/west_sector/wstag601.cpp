// Stage 601.
#include "field/stage.h"

// Defines stage 601 as a plain module without story rules or ends.
STAGE_MODULE(601)
