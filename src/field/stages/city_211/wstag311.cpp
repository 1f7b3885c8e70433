// Stage 311.
#include "field/stage.h"

STAGE_MODULE(311)
