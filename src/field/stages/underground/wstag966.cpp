// Stage 966.
#include "field/stage.h"

// Sets up stage 966 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(966)
