// Stage 212.
#include "field/stage.h"

STAGE_MODULE(212)
