// Stage 396.
#include "field/stage.h"

// A bare module, with no story rules and no event ends.
STAGE_MODULE(396)
