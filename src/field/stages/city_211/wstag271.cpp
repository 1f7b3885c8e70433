// Stage 271.
#include "field/stage.h"

// Sets up stage 271 as a plain module without story tables.
STAGE_MODULE(271)
