// Stage 561.
#include "field/stage.h"

STAGE_MODULE(561)
