// Stage 930.
#include "field/stage.h"

// Sets up stage 930 as a plain module without story tables.
STAGE_MODULE(930)
