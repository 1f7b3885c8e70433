// Stage 305: its sound tile, a console that plays a run with a held sound
// when command 850 says 821; the stage's update makes it under that id.
#include "field/stage.h"
#include "field/stage_tiles.h"

STAGE_MODULE(305)

Task* WSTAG305_createSoundTile(int32_t id) {
    return createTaskWithId(WSTAG305_updateSoundTile, sizeof(StageSoundTile), 0, id);
}

void WSTAG305_updateSoundTile(Task* task, Task**) { stageRunSoundTile(reinterpret_cast<StageSoundTile*>(task)); }

void WSTAG305_handleCommand850(Task* task, int32_t sub, int32_t) { stagePlaySoundTile(task, sub); }
