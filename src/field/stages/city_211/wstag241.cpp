// Stage 241.
#include "field/stage.h"

// Sets up stage 241 as a plain module without story tables.
STAGE_MODULE(241)
