// Stage 495.
#include "field/stage.h"

// Sets up stage 495 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(495)
