// Stage 431.
#include "field/stage.h"

// Sets up stage 431 as a plain module without story tables.
STAGE_MODULE(431)
