// Stage 952.
#include "field/stage.h"

// Declares stage 952 with no story rules or event ends.
STAGE_MODULE(952)
