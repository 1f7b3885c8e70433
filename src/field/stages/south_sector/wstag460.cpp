// Stage 460.
#include "field/stage.h"

STAGE_MODULE(460)
