// Stage 961.
#include "field/stage.h"

// Sets up stage 961 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(961)
