// Stage 936.
#include "field/stage.h"

// Sets up stage 936 as a plain module without story tables.
STAGE_MODULE(936)
