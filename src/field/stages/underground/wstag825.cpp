// Stage 825.
#include "field/stage.h"

// Sets up stage 825 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(825)
