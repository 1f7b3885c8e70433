// Stage 690.
#include "field/stage.h"

// Declares stage 690 with no story rules or event ends.
STAGE_MODULE(690)
