// Stage 425.
#include "field/stage.h"

// Sets up stage 425 as a plain module without story tables.
STAGE_MODULE(425)
