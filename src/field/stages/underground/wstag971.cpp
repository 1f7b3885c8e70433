// Stage 971.
#include "field/stage.h"

// Sets up stage 971 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(971)
