// Stage 375.
#include "field/stage.h"

STAGE_MODULE(375)
