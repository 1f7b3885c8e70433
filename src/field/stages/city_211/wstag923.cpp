// Stage 923.
#include "field/stage.h"

// Sets up stage 923 as a plain module without story tables.
STAGE_MODULE(923)
