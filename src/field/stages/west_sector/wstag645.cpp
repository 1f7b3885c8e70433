// Stage 645.
#include "field/stage.h"

STAGE_MODULE(645)
