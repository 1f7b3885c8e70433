// Stage 631.
#include "field/stage.h"

// Defines stage 631 as a plain module without story rules or ends.
STAGE_MODULE(631)
