// Stage 720.
#include "field/stage.h"

// Declares stage 720 with no story rules or event ends.
STAGE_MODULE(720)
