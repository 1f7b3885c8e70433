// Stage 465.
#include "field/stage.h"

// Declares stage 465 with no story rules or event ends.
STAGE_MODULE(465)
