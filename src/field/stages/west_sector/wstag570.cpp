// Stage 570.
#include "field/stage.h"

// Defines stage 570 as a plain module without story rules or ends.
STAGE_MODULE(570)
