// Stage 296.
#include "field/stage.h"

// Sets up stage 296 as a plain module without story tables.
STAGE_MODULE(296)
