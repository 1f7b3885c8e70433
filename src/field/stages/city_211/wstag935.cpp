// Stage 935: its two topic lists (events 1616 and 1618).
#include "field/stage.h"
#include "field/stage_objects.h"

STAGE_MODULE(935)

Task* WSTAG935_startEvent1616() { return stageStartListMenu(); }
Task* WSTAG935_startEvent1618() { return stageStartListMenu(); }
