// Stage 835.
#include "field/stage.h"

// Sets up stage 835 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(835)
