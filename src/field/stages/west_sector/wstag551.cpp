// Stage 551.
#include "field/stage.h"

// Defines stage 551 as a plain module without story rules or ends.
STAGE_MODULE(551)
