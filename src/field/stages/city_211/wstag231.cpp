// Stage 231.
#include "field/stage.h"

// Sets up stage 231 as a plain module without story tables.
STAGE_MODULE(231)
