// Stage 973.
#include "field/stage.h"

// Sets up stage 973 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(973)
