// Stage 661.
#include "field/stage.h"

// Defines stage 661 as a plain module without story rules or ends.
STAGE_MODULE(661)
