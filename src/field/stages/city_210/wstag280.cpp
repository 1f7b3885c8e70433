// Stage 280: its question (event 1522).
#include "field/stage.h"
#include "field/stage_objects.h"

STAGE_MODULE(280)

Task* WSTAG280_startEvent1522() { return stageAskQuestion(7); }
