// Stage 933.
#include "field/stage.h"

// Sets up stage 933 as a plain module without story tables.
STAGE_MODULE(933)
