// Stage 226.
#include "field/stage.h"

STAGE_MODULE(226)
