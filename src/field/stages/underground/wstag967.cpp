// Stage 967.
#include "field/stage.h"

// Sets up stage 967 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(967)
