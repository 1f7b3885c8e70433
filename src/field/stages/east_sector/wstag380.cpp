// Stage 380.
#include "field/stage.h"

STAGE_MODULE(380)
