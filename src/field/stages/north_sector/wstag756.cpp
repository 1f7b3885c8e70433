// Stage 756.
#include "field/stage.h"

STAGE_MODULE(756)
