// Stage 951.
#include "field/stage.h"

// Declares stage 951 with no story rules or event ends.
STAGE_MODULE(951)
