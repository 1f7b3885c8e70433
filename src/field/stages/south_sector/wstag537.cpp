// Stage 537.
#include "field/stage.h"

STAGE_MODULE(537)
