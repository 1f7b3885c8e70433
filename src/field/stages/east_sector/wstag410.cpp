// Stage 410.
#include "field/stage.h"

STAGE_MODULE(410)
