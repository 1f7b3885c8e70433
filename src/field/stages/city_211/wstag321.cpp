// Stage 321.
#include "field/stage.h"

// Sets up stage 321 as a plain module without story tables.
STAGE_MODULE(321)
