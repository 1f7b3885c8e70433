// Stage 311: its launch pads (the third only from story progress 40), and
// command 838, a pad of its own that plays its launch at once.
#include "engine/game_state.h"
#include "engine/sound.h"
#include "field/stage.h"
#include "field/stage_anim.h"
#include "field/stage_story.h"
#include "field/stage_objects.h"

namespace {

// Creates stage 311's pads and walks its story through events 931 to 934 at progress 37 and 981 to
// 982 at progress 39. Each end sets the value that closes its own rule, so the next one in the
// chain gets its turn. The end of 982 raises progress to 40, the value from which the third pad is
// made.
enum { LATE_PAD_PROGRESS = 40, PAD_SOUND = 0x4001D, SCRIPTED_X = 271, SCRIPTED_Y = 411, SCRIPTED_FRAME = 42 };

// The third row repeats the SCRIPTED_ constants (frame 42 at 271, 411), so command 838 launches on
// that pad's spot.
const StageEffectSpot kPads311[] = {{20, 0, 492, 188}, {20, 0, 620, 252}, {42, 2, 271, 411}};

void createSpots311(Task* story) {
    stageCreateSpots(story, kPads311, storyCount(kPads311), GAME.progress >= LATE_PAD_PROGRESS, 3);
}

const StoryRule kRules311[] = {
    {STORY_NEW, {}, {MAKE(createTileAnims, 311, 0)}},
    {STORY_NEW, {}, {STEP(createSpots311)}},
    {STORY_NEW, {P_EQ(37), HOLDS(0x405E, 0)}, {EVENT(931, 6)}},
    {STORY_ELSE, {P_EQ(37), HOLDS(0x4067, 0)}, {EVENT(932, 6)}},
    {STORY_ELSE, {P_EQ(37), HOLDS(0x405F, 0)}, {EVENT(933, 6)}},
    {STORY_ELSE, {P_EQ(37), HOLDS(0x4060, 0)}, {EVENT(934, 6)}},
    {STORY_ELSE, {P_EQ(39), HOLDS(0x406C, 0)}, {EVENT(981, 6)}},
    {STORY_ELSE, {P_EQ(39)}, {EVENT(982, 6)}},
};

}  // namespace

STORY_END(311, 931, {0x405E, 1}, {0x0C33, 1}, {0x7401, 1})
STORY_END(311, 932, {0x4067, 1}, {0x7400, 1})
STORY_END(311, 933, {0x405F, 1})
STORY_END(311, 934, {0x4060, 1})
STORY_END(311, 981, {0x406C, 1})
STORY_END(311, 982, SET_P(40))

namespace {

const StoryEnd kEnds311[] = {
    END_ROW(311, 931),
    END_ROW(311, 932),
    END_ROW(311, 933),
    END_ROW(311, 934),
    END_ROW(311, 981),
    END_ROW(311, 982),
};

}  // namespace

STAGE_MODULE_STORY(311, kRules311, kEnds311)

Task* WSTAG311_createCommand838(int32_t id) {
    // The sound plays even if no task could be made. Setting TASK_LEAVING here starts the launch
    // without waiting for anything to trigger it.
    StageEffect* e = stageCreateEffect(SCRIPTED_X, SCRIPTED_Y, SCRIPTED_FRAME, id);
    SOUND.playSound(PAD_SOUND);
    if (!e) return nullptr;
    e->task.setState(&e->task, TASK_LEAVING);
    return &e->task;
}
