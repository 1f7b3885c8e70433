// Stage 575.
#include "field/stage.h"

STAGE_MODULE(575)
