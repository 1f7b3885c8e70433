// Stage 595.
#include "field/stage.h"

// Defines stage 595 as a plain module without story rules or ends.
STAGE_MODULE(595)
