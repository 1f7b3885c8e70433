// Stage 944.
#include "field/stage.h"

// Declares stage 944 with no story rules or event ends.
STAGE_MODULE(944)
