// Stage 830.
#include "field/stage.h"

// Sets up stage 830 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(830)
