// Stage 406.
#include "field/stage.h"

STAGE_MODULE(406)
