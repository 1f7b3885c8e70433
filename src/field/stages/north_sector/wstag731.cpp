// Stage 731.
#include "field/stage.h"

STAGE_MODULE(731)
