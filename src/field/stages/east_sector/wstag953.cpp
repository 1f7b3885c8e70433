// Stage 953.
#include "field/stage.h"

// Declares stage 953 with no story rules or event ends.
STAGE_MODULE(953)
