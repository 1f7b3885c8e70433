// Stage 974.
#include "field/stage.h"

// Sets up stage 974 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(974)
