// Stage 675.
#include "field/stage.h"

STAGE_MODULE(675)
