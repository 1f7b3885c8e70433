// Stage 932.
#include "field/stage.h"

// Sets up stage 932 as a plain module without story tables.
STAGE_MODULE(932)
