// Stage 221.
#include "field/stage.h"

// Sets up stage 221 as a plain module without story tables.
STAGE_MODULE(221)
