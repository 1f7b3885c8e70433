// Stage 785.
#include "field/stage.h"

STAGE_MODULE(785)
