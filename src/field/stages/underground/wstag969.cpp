// Stage 969.
#include "field/stage.h"

// Sets up stage 969 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(969)
