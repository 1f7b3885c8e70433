// Stage 550.
#include "field/stage.h"

STAGE_MODULE(550)
