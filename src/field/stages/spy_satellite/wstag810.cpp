// Stage 810.
#include "field/stage.h"

STAGE_MODULE(810)
