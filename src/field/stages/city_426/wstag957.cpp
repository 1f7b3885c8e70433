// Stage 957.
#include "field/stage.h"

// Sets up stage 957 as a plain module without story tables.
STAGE_MODULE(957)
