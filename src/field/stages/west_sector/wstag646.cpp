// Stage 646.
#include "field/stage.h"

STAGE_MODULE(646)
