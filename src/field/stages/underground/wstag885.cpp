// Stage 885.
#include "field/stage.h"

// Sets up stage 885 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(885)
