// Stage 895.
#include "field/stage.h"

// Sets up stage 895 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(895)
