// Stage 725.
#include "field/stage.h"

// Declares stage 725 with no story rules or event ends.
STAGE_MODULE(725)
