// Stage 210: its topic list (event 8) and two questions (events 9 and 1510).
#include "field/stage.h"
#include "field/stage_objects.h"

STAGE_MODULE(210)

Task* WSTAG210_startEvent8() { return stageStartListMenu(); }
Task* WSTAG210_startEvent9() { return stageAskQuestion(0); }
Task* WSTAG210_startEvent1510() { return stageAskQuestion(1); }
