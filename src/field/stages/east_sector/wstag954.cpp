// Stage 954.
#include "field/stage.h"

STAGE_MODULE(954)
