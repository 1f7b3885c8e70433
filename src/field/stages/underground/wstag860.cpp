// Stage 860.
#include "field/stage.h"

// Sets up stage 860 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(860)
