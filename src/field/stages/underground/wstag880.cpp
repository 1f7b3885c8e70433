// Stage 880.
#include "field/stage.h"

// Sets up stage 880 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(880)
