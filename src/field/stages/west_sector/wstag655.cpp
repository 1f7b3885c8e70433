// Stage 655.
#include "field/stage.h"

STAGE_MODULE(655)
