// Stage 436.
#include "field/stage.h"

// Sets up stage 436 as a plain module without story tables.
STAGE_MODULE(436)
