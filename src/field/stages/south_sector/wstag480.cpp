// Stage 480: its console lamps, the tile cursors its update makes.
#include "field/stage.h"
#include "field/stage_tiles.h"

STAGE_MODULE(480)

Task* WSTAG480_createTileCursors() { return createTask(WSTAG480_updateTileCursors, sizeof(StageTileCursors), 0); }

void WSTAG480_updateTileCursors(Task* task, Task**) { stageRunTileCursors(reinterpret_cast<StageTileCursors*>(task)); }
