// Stage 421.
#include "field/stage.h"

STAGE_MODULE(421)
