// Stage 236.
#include "field/stage.h"

// Sets up stage 236 as a plain module without story tables.
STAGE_MODULE(236)
