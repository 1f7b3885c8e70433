// Stage 850.
#include "field/stage.h"

// Sets up stage 850 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(850)
