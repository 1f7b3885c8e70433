// Stage 947.
#include "field/stage.h"

// Declares stage 947 with no story rules or event ends.
STAGE_MODULE(947)
