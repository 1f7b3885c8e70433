// Stage 476.
#include "field/stage.h"

// Sets up stage 476 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(476)
