// Stage 964.
#include "field/stage.h"

// Sets up stage 964 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(964)
