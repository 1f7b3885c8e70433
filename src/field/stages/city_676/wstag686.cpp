// Stage 686.
#include "field/stage.h"

// Sets up stage 686 as a plain module without story tables.
STAGE_MODULE(686)
