// Stage 520.
#include "field/stage.h"

STAGE_MODULE(520)
