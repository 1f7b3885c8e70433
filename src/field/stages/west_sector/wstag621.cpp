// Stage 621.
#include "field/stage.h"

// Defines stage 621 as a plain module without story rules or ends.
STAGE_MODULE(621)
