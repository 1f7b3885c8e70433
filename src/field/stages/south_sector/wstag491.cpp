// Stage 491.
#include "field/stage.h"

// Sets up stage 491 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(491)
