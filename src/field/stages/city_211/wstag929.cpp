// Stage 929.
#include "field/stage.h"

// Sets up stage 929 as a plain module without story tables.
STAGE_MODULE(929)
