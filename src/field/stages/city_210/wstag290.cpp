// Stage 290.
#include "field/stage.h"

// Sets up stage 290 as a plain module without story tables.
STAGE_MODULE(290)
