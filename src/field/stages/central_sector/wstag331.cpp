// Stage 331.
#include "field/stage.h"

STAGE_MODULE(331)
