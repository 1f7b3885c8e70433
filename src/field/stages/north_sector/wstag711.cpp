// Stage 711.
#include "field/stage.h"

// Declares stage 711 with no story rules or event ends.
STAGE_MODULE(711)
