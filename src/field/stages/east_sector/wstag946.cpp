// Stage 946.
#include "field/stage.h"

STAGE_MODULE(946)
