// Stage 545.
#include "field/stage.h"

STAGE_MODULE(545)
