// Stage 246.
#include "field/stage.h"

// Sets up stage 246 as a plain module without story tables.
STAGE_MODULE(246)
