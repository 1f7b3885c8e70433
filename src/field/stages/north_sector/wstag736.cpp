// Stage 736.
#include "field/stage.h"

STAGE_MODULE(736)
