// Stage 426.
#include "field/stage.h"

// Sets up stage 426 as a plain module without story tables.
STAGE_MODULE(426)
