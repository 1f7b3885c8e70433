// Stage 721.
#include "field/stage.h"

// Declares stage 721 with no story rules or event ends.
STAGE_MODULE(721)
