// Stage 922.
#include "field/stage.h"

// Declares stage 922 with no story rules or ends.
STAGE_MODULE(922)
