// Stage 963.
#include "field/stage.h"

// Sets up stage 963 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(963)
