// Stage 940.
#include "field/stage.h"

// Declares stage 940 with no story rules or ends.
STAGE_MODULE(940)
