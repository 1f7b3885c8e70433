// Stage 972.
#include "field/stage.h"

// Sets up stage 972 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(972)
