// Stage 959.
#include "field/stage.h"

// Sets up stage 959 as a plain module without story tables.
STAGE_MODULE(959)
