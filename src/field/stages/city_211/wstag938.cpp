// Stage 938.
#include "field/stage.h"

// Sets up stage 938 as a plain module without story tables.
STAGE_MODULE(938)
