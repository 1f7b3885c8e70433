// Stage 535.
#include "field/stage.h"

STAGE_MODULE(535)
