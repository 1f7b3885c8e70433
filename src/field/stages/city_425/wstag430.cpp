// Stage 430.
#include "field/stage.h"

// Sets up stage 430 as a plain module without story tables.
STAGE_MODULE(430)
