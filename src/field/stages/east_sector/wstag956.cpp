// Stage 956.
#include "field/stage.h"

// Declares stage 956 with no story rules or event ends.
STAGE_MODULE(956)
