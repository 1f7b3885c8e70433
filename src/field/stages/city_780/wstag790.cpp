// Stage 790.
#include "field/stage.h"

STAGE_MODULE(790)
