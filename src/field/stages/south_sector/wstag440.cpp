// Stage 440.
#include "field/stage.h"

STAGE_MODULE(440)
