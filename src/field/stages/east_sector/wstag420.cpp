// Stage 420.
#include "field/stage.h"

STAGE_MODULE(420)
