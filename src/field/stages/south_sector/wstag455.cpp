// Stage 455.
#include "field/stage.h"

STAGE_MODULE(455)
