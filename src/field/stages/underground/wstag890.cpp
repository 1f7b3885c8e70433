// Stage 890.
#include "field/stage.h"

// Sets up stage 890 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(890)
