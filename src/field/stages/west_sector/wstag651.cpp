// Stage 651.
#include "field/stage.h"

STAGE_MODULE(651)
