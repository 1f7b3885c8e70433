// Stage 740: its party trap (events 9000 to 9015).
#include "field/stage.h"
#include "field/stage_objects.h"

STAGE_MODULE(740)

Task* WSTAG740_startEvents9000To9015() { return stageStartPartyTrap(); }
