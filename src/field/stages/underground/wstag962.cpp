// Stage 962.
#include "field/stage.h"

// Sets up stage 962 as a plain module, passing no rule or event-end tables.
STAGE_MODULE(962)
