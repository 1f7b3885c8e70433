// Stage 937.
#include "field/stage.h"

// Sets up stage 937 as a plain module without story tables.
STAGE_MODULE(937)
