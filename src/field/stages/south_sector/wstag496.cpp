// Stage 496.
#include "field/stage.h"

// Sets up stage 496 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(496)
