// Stage 315.
#include "field/stage.h"

// Sets up stage 315 as a plain module without story tables.
STAGE_MODULE(315)
