// Stage 316.
#include "field/stage.h"

// Sets up stage 316 as a plain module without story tables.
STAGE_MODULE(316)
