// Stage 924: its two topic lists (events 1602 and 1604).
#include "field/stage.h"
#include "field/stage_objects.h"

STAGE_MODULE(924)

Task* WSTAG924_startEvent1602() { return stageStartListMenu(); }
Task* WSTAG924_startEvent1604() { return stageStartListMenu(); }
