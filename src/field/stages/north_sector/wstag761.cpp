// Stage 761.
#include "field/stage.h"

// Declares stage 761 with no story rules or event ends.
STAGE_MODULE(761)
