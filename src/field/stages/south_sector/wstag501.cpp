// Stage 501.
#include "field/stage.h"

// Sets up stage 501 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(501)
