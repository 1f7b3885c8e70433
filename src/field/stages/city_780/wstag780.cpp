// Stage 780.
#include "field/stage.h"

STAGE_MODULE(780)
