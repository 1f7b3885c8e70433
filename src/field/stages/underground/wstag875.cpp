// Stage 875.
#include "field/stage.h"

// Sets up stage 875 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(875)
