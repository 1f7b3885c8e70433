// Stage 506.
#include "field/stage.h"

// Sets up stage 506 as a plain module without story tables.
STAGE_MODULE(506)
