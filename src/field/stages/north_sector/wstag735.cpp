// Stage 735.
#include "field/stage.h"

STAGE_MODULE(735)
