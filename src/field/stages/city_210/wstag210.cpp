// Stage 210.
#include "field/stage.h"

STAGE_MODULE(210)
