// Stage 960.
#include "field/stage.h"

// Sets up stage 960 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(960)
