// Stage 270: its two questions (events 1518 and 1520).
#include "field/stage.h"
#include "field/stage_objects.h"

STAGE_MODULE(270)

Task* WSTAG270_startEvent1518() { return stageAskQuestion(5); }
Task* WSTAG270_startEvent1520() { return stageAskQuestion(6); }
