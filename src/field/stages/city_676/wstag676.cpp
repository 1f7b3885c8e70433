// Stage 676.
#include "field/stage.h"

STAGE_MODULE(676)
