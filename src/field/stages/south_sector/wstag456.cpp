// Stage 456.
#include "field/stage.h"

// Declares stage 456 with no story rules or event ends.
STAGE_MODULE(456)
