// Stage 755.
#include "field/stage.h"

STAGE_MODULE(755)
