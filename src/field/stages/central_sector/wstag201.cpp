// Stage 201.
#include "field/stage.h"

// Declares stage 201 with no story rules or ends.
STAGE_MODULE(201)
