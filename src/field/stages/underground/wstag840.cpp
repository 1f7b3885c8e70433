// Stage 840.
#include "field/stage.h"

// Sets up stage 840 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(840)
