// Stage 220: its three questions (events 1512, 1514 and 1516).
#include "field/stage.h"
#include "field/stage_objects.h"

STAGE_MODULE(220)

Task* WSTAG220_startEvent1512() { return stageAskQuestion(2); }
Task* WSTAG220_startEvent1514() { return stageAskQuestion(3); }
Task* WSTAG220_startEvent1516() { return stageAskQuestion(4); }
