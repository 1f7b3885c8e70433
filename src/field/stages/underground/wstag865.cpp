// Stage 865.
#include "field/stage.h"

// Sets up stage 865 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(865)
