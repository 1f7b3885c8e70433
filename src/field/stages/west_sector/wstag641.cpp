// Stage 641.
#include "field/stage.h"

// Defines stage 641 as a plain module without story rules or ends.
STAGE_MODULE(641)
