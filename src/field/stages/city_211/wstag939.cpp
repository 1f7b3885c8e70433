// Stage 939.
#include "field/stage.h"

// Sets up stage 939 as a plain module without story tables.
STAGE_MODULE(939)
