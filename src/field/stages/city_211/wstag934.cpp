// Stage 934.
#include "field/stage.h"

// Sets up stage 934 as a plain module without story tables.
STAGE_MODULE(934)
