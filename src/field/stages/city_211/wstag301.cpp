// Stage 301.
#include "field/stage.h"

// Sets up stage 301 as a plain module without story tables.
STAGE_MODULE(301)
