// Stage 460: its glowing group (command 830): a glowing tile, a glowing pair
// and seven wanderers, faded out together by sub-command 844.
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_tiles.h"

namespace {

// Makes a group of nine child tasks under one command and fades them out together. The group task
// only creates the children and passes the fade on; each child draws itself through the shared
// glow or wanderer code. The child slots are fixed: 0 is the single tile, 1 the pair and 2 to 8
// the wanderers. Creating and fading must keep to the same order.
enum { GROUP_CHILDREN_460 = 9, WANDERERS = 7, FADE_SUB_460 = 844 };

const AnimFrame kGlowRows[] = {{0, 8},  {1, 8},  {2, 8},  {3, 8},  {4, 8},  {5, 8},  {6, 8},   {7, 8},
                               {8, 8},  {9, 8},  {10, 8}, {11, 8}, {12, 8}, {13, 8}, {14, 8}, {255, 0}};
const AnimFrame kSoloFade[] = {{0, 8}, {1, 8}, {2, 8},  {3, 8},  {4, 8},  {5, 8},
                               {6, 8}, {7, 8}, {8, 8},  {9, 8},  {10, 8}, {11, 8}, {255, 999}};
// Twelve rows as in kSoloFade, but at 6 each and not 8, so the pair's run is shorter: 72 against
// 96.
const AnimFrame kDuoFade[] = {{0, 6}, {1, 6}, {2, 6},  {3, 6},  {4, 6},  {5, 6},
                              {6, 6}, {7, 6}, {8, 6},  {9, 6},  {10, 6}, {11, 6}, {255, 999}};

const uint8_t kSoloIds[] = {10};
const GlowLook kSoloLooks[] = {{60, kGlowRows, 0, 61, kSoloFade, 0}};
// Ids and looks are matched by index, and the update passes their count, 2, by hand; all three
// must change together.
const uint8_t kDuoIds460[] = {8, 9};
const GlowLook kDuoLooks460[] = {{62, kGlowRows, 0, 64, kDuoFade, 0}, {63, kGlowRows, 0, 65, kDuoFade, 0}};

struct Wanderer {
    uint8_t tileAnim, speedIndex, start;
};
// One entry per wanderer, tile animations 1 to 7; the first three use speed index 0, the other
// four 1.
const Wanderer kWanderers[WANDERERS] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 1, 0}, {5, 1, 0}, {6, 1, 0}, {7, 1, 0}};

// The group is made while P is 14 or less. Event 370's end moves P to 15, so it is not made after
// that.
const StoryRule kRules460[] = {
    {STORY_NEW, {P_LE(14)}, {MAKE(WSTAG460_createCommand830, 830, 0)}},
};

}  // namespace

STORY_END(460, 370, SET_P(15), {0x8010, 1})

namespace {

const StoryEnd kEnds460[] = {END_ROW(460, 370)};

}  // namespace

STAGE_MODULE_STORY(460, kRules460, kEnds460)

Task* WSTAG460_createCommand830(int32_t id) {
    return createTaskWithId(WSTAG460_updateCommand830, sizeof(StageTask), GROUP_CHILDREN_460 * (int32_t)sizeof(Task*),
                            id);
}

void WSTAG460_updateCommand830(Task* task, Task** children) {
    // TASK_RUNNING is the idle state between creation and the fade; the children run without help
    // from this task.
    if (task->state == TASK_RUNNING || task->state == TASK_DESTROY) return;
    if (task->state == TASK_LEAVING) {
        WSTAG460_fadeOutTileSolo(children[0], 0, 0);
        WSTAG460_fadeOutTileDuo(children[1], 0, 0);
        for (int32_t i = 0; i < WANDERERS; i++) WSTAG460_fadeOutWanderer(children[2 + i], 0, 0);
        // Going back to idle makes one command send one round of fades, not one on each frame.
        task->setState(task, TASK_RUNNING);
        return;
    }
    children[0] = WSTAG460_createTileSoloTask();
    children[1] = WSTAG460_createTileDuoTask();
    // Wanderer i goes to slot 2 + i, so the seventh, i = 6, fills slot 8, the last of the nine.
    for (int32_t i = 0; i < WANDERERS; i++)
        children[2 + i] = WSTAG460_createWandererTask(kWanderers[i].tileAnim, kWanderers[i].speedIndex, kWanderers[i].start);
    task->setState(task, TASK_RUNNING);
}

void WSTAG460_handleCommand830(Task* task, int32_t sub, int32_t) {
    // Only marks the group; the fades are sent from its next update. Other sub-commands are
    // ignored.
    if (sub == FADE_SUB_460) task->setState(task, TASK_LEAVING);
}

Task* WSTAG460_createTileSoloTask() { return createTask(WSTAG460_updateTileSolo, sizeof(StageTileSolo), 0); }

void WSTAG460_updateTileSolo(Task* task, Task**) {
    // The count 1 matches the one-entry tables. The shared code takes the pair's type, hence the
    // cast.
    stageRunGlowTiles(reinterpret_cast<StageTileDuo*>(task), kSoloIds, kSoloLooks, 1);
}

void WSTAG460_fadeOutTileSolo(Task* task, int32_t, int32_t) { stageFadeOutTiles(task, 20); }

Task* WSTAG460_createTileDuoTask() { return createTask(WSTAG460_updateTileDuo, sizeof(StageTileDuo), 0); }

void WSTAG460_updateTileDuo(Task* task, Task**) {
    stageRunGlowTiles(reinterpret_cast<StageTileDuo*>(task), kDuoIds460, kDuoLooks460, 2);
}

void WSTAG460_fadeOutTileDuo(Task* task, int32_t, int32_t) { stageFadeOutTiles(task, 150); }

Task* WSTAG460_createWandererTask(int32_t tileAnim, int32_t speedIndex, int32_t start) {
    Task* t = createTask(WSTAG460_updateWanderer, sizeof(StageWanderer), 0);
    // Without a task there is no body to fill, so null is returned before the cast.
    if (!t) return nullptr;
    StageWanderBody& w = reinterpret_cast<StageWanderer*>(t)->body;
    w.tileAnim = (uint8_t)tileAnim;
    w.speedIndex = (uint8_t)speedIndex;
    w.start = start;
    return t;
}

void WSTAG460_updateWanderer(Task* task, Task**) {
    StageWanderer* w = reinterpret_cast<StageWanderer*>(task);
    stageRunWanderer(task, &w->body, &w->tile, 1);
}

void WSTAG460_moveWanderer(StageWanderer* w) { stageMoveWanderer(&w->body); }

void WSTAG460_fadeOutWanderer(Task* task, int32_t, int32_t) { stageFadeOutWanderer(task, 60); }
