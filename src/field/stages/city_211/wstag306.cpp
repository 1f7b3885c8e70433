// Stage 306: its sound tile, a console that plays a run with a held sound
// when command 851 says 821; the stage's update makes it under that id.
#include "field/stage.h"
#include "field/stage_tiles.h"

STAGE_MODULE(306)

Task* WSTAG306_createSoundTile(int32_t id) {
    return createTaskWithId(WSTAG306_updateSoundTile, sizeof(StageSoundTile), 0, id);
}

void WSTAG306_updateSoundTile(Task* task, Task**) { stageRunSoundTile(reinterpret_cast<StageSoundTile*>(task)); }

void WSTAG306_handleCommand851(Task* task, int32_t sub, int32_t) { stagePlaySoundTile(task, sub); }
