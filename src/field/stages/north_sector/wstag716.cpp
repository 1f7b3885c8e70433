// Stage 716.
#include "field/stage.h"

// Declares stage 716 with no story rules or event ends.
STAGE_MODULE(716)
