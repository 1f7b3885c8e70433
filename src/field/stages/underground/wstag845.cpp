// Stage 845.
#include "field/stage.h"

// Sets up stage 845 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(845)
