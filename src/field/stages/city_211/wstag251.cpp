// Stage 251.
#include "field/stage.h"

// Sets up stage 251 as a plain module without story tables.
STAGE_MODULE(251)
