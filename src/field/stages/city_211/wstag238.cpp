// Stage 238.
#include "field/stage.h"

// Sets up stage 238 as a plain module without story tables.
STAGE_MODULE(238)
