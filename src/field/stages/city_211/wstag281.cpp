// Stage 281.
#include "field/stage.h"

// Sets up stage 281 as a plain module without story tables.
STAGE_MODULE(281)
