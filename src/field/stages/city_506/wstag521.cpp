// Stage 521.
#include "field/stage.h"

STAGE_MODULE(521)
