// Stage 286.
#include "field/stage.h"

// Sets up stage 286 as a plain module without story tables.
STAGE_MODULE(286)
