// Stage 206.
#include "field/stage.h"

STAGE_MODULE(206)
