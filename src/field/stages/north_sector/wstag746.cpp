// Stage 746.
#include "field/stage.h"

STAGE_MODULE(746)
