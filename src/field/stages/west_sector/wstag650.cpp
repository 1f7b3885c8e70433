// Stage 650.
#include "field/stage.h"

STAGE_MODULE(650)
