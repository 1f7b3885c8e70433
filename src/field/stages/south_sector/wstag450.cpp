// Stage 450.
#include "field/stage.h"

STAGE_MODULE(450)
