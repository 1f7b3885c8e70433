// Stage 280.
#include "field/stage.h"

STAGE_MODULE(280)
