// Stage 291.
#include "field/stage.h"

// Sets up stage 291 as a plain module without story tables.
STAGE_MODULE(291)
