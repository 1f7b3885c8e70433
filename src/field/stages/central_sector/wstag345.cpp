// Stage 345.
#include "field/stage.h"

STAGE_MODULE(345)
