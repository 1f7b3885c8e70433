// Stage 576.
#include "field/stage.h"

// Defines stage 576 as a plain module without story rules or ends.
STAGE_MODULE(576)
