// Stage 606.
#include "field/stage.h"

STAGE_MODULE(606)
