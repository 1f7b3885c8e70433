// Stage 306.
#include "field/stage.h"

STAGE_MODULE(306)
