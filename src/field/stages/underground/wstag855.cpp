// Stage 855.
#include "field/stage.h"

// Sets up stage 855 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(855)
