// Stage 815.
#include "field/stage.h"

STAGE_MODULE(815)
