// Stage 760.
#include "field/stage.h"

// Declares stage 760 with no story rules or event ends.
STAGE_MODULE(760)
