// Stage 531.
#include "field/stage.h"

// Sets up stage 531 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(531)
