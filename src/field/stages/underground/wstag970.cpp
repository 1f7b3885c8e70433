// Stage 970.
#include "field/stage.h"

// Sets up stage 970 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(970)
