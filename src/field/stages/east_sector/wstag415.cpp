// Stage 415.
#include "field/stage.h"

STAGE_MODULE(415)
