// Stage 943.
#include "field/stage.h"

// Declares stage 943 with no story rules or ends.
STAGE_MODULE(943)
