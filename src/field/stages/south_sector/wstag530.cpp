// Stage 530.
#include "field/stage.h"

// Sets up stage 530 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(530)
