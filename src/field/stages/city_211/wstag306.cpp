// Stage 306: its sound tile, a console that plays a run with a held sound
// when command 851 says 821; the stage's update makes it under that id.
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_tiles.h"

namespace {

const StoryRule kRules306[] = {
    {STORY_NEW, {P_EQ(37)}, {EVENT(930, 1)}},
    {STORY_ELSE, {P_EQ(39)}, {EVENT(980, 1)}},
    {STORY_NEW, {P_LE(38)}, {MAKE(WSTAG306_createSoundTile, 851, 0)}},
};

}  // namespace

STAGE_MODULE_RULES(306, kRules306)

Task* WSTAG306_createSoundTile(int32_t id) {
    return createTaskWithId(WSTAG306_updateSoundTile, sizeof(StageSoundTile), 0, id);
}

void WSTAG306_updateSoundTile(Task* task, Task**) { stageRunSoundTile(reinterpret_cast<StageSoundTile*>(task)); }

void WSTAG306_handleCommand851(Task* task, int32_t sub, int32_t) { stagePlaySoundTile(task, sub); }
