// Stage 941.
#include "field/stage.h"

// Declares stage 941 with no story rules or ends.
STAGE_MODULE(941)
