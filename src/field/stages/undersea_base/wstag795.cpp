// Stage 795.
#include "field/stage.h"

STAGE_MODULE(795)
