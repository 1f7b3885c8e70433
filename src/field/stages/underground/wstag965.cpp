// Stage 965.
#include "field/stage.h"

// Sets up stage 965 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(965)
