// Stage 556.
#include "field/stage.h"

// Defines stage 556 as a plain module without story rules or ends.
STAGE_MODULE(556)
