// Stage 395.
#include "field/stage.h"

STAGE_MODULE(395)
