// Stage 565.
#include "field/stage.h"

STAGE_MODULE(565)
