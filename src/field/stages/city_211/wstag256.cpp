// Stage 256.
#include "field/stage.h"

// Sets up stage 256 as a plain module without story tables.
STAGE_MODULE(256)
