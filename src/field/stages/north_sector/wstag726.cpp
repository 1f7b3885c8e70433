// Stage 726.
#include "field/stage.h"

// Declares stage 726 with no story rules or event ends.
STAGE_MODULE(726)
