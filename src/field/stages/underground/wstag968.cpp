// Stage 968.
#include "field/stage.h"

// Sets up stage 968 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(968)
