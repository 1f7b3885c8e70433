// Stage 605.
#include "field/stage.h"

STAGE_MODULE(605)
