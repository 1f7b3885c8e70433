// Stage 870.
#include "field/stage.h"

STAGE_MODULE(870)
