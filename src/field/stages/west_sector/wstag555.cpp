// Stage 555.
#include "field/stage.h"

STAGE_MODULE(555)
