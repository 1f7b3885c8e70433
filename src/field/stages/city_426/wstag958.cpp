// Stage 958.
#include "field/stage.h"

STAGE_MODULE(958)
