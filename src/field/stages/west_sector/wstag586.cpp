// Stage 586.
#include "field/stage.h"

// Defines stage 586 as a plain module without story rules or ends.
STAGE_MODULE(586)
