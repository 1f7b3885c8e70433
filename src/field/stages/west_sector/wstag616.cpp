// Stage 616.
#include "field/stage.h"

STAGE_MODULE(616)
