// Stage 924.
#include "field/stage.h"

STAGE_MODULE(924)
