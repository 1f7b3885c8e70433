// Stage 931.
#include "field/stage.h"

// Sets up stage 931 as a plain module without story tables.
STAGE_MODULE(931)
