// Stage 935.
#include "field/stage.h"

STAGE_MODULE(935)
