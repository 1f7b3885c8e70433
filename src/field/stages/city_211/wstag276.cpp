// Stage 276.
#include "field/stage.h"

// Sets up stage 276 as a plain module without story tables.
STAGE_MODULE(276)
