// Stage 435.
#include "field/stage.h"

// Sets up stage 435 as a plain module without story tables.
STAGE_MODULE(435)
