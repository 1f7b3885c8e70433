// Stage 505.
#include "field/stage.h"

// Sets up stage 505 as a plain module without story tables.
STAGE_MODULE(505)
