// Stage 700.
#include "field/stage.h"

STAGE_MODULE(700)
