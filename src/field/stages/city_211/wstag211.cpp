// Stage 211.
#include "field/stage.h"

STAGE_MODULE(211)
