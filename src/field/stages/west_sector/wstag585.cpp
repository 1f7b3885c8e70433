// Stage 585.
#include "field/stage.h"

STAGE_MODULE(585)
