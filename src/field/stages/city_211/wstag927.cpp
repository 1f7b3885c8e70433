// Stage 927.
#include "field/stage.h"

STAGE_MODULE(927)
