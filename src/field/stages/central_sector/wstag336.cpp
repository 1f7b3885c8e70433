// Stage 336.
#include "field/stage.h"

// Declares stage 336 with no story rules or ends.
STAGE_MODULE(336)
