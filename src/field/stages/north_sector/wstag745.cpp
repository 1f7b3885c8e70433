// Stage 745.
#include "field/stage.h"

STAGE_MODULE(745)
