// Stage 305.
#include "field/stage.h"

STAGE_MODULE(305)
