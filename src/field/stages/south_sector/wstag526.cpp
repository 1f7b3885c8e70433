// Stage 526: its glowing group (command 829): a palette-cycling tile, a
// glowing pair, a still tile and nine wander pairs (a light and the object
// that follows it), faded out together by sub-command 843.
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_tiles.h"

namespace {

// Runs a parent task with twelve children, made on its first update: three glow tasks in slots 0
// to 2 and nine wander pairs in slots 3 to 11. The rule makes the parent only while P is at most
// 29, and the end of event 760 sets P to 30. Sub-command 843 puts the parent in TASK_LEAVING; its
// next update passes a fade to each child and returns to TASK_RUNNING, where it idles.
enum { GROUP_CHILDREN_526 = 12, PAIRS = 9, FIRST_PAIR = 3, FADE_SUB_526 = 843 };

// Frame 255 ends a table. The rows run 0, 1, 2, 1, so a repeat comes back to 0 without a jump; one
// pass takes 4 x 12 = 48 ticks.
const AnimFrame kClutGlow[] = {{0, 12}, {1, 12}, {2, 12}, {1, 12}, {255, 0}};
const AnimFrame kClutFade[] = {{0, 12}, {1, 12}, {2, 12}, {3, 12}, {4, 12}, {5, 12}, {255, 999}};
const AnimFrame kDuoGlow0[] = {{37, 12}, {38, 12}, {39, 12}, {40, 12}, {41, 12}, {42, 12}, {255, 0}};
const AnimFrame kDuoGlow1[] = {{91, 12}, {92, 12}, {93, 12}, {94, 12}, {95, 12}, {96, 12}, {255, 0}};
const AnimFrame kDuoFade0[] = {{3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {255, 999}};
const AnimFrame kDuoFade1[] = {{8, 4}, {9, 4}, {10, 4}, {11, 4}, {12, 4}, {255, 999}};
const AnimFrame kStillFade[] = {{33, 4}, {34, 4}, {35, 4}, {36, 4}, {255, 999}};

const uint8_t kClutIds[] = {21};
const GlowLook kClutLooks[] = {{2, kClutGlow, 0, 2, kClutFade, 0}};
const uint8_t kDuoIds526[] = {19, 20};
const GlowLook kDuoLooks526[] = {{0, kDuoGlow0, 1, 0, kDuoFade0, 1}, {0, kDuoGlow1, 1, 0, kDuoFade1, 1}};
const uint8_t kStillIds[] = {22};
const GlowLook kStillLooks[] = {{33, nullptr, 0, 0, kStillFade, 1}};

struct Pair {
    uint8_t tileAnim, speedIndex, start;
};
// Row i goes to child slot 3 + i, so the last row fills slot 11. PAIRS and GROUP_CHILDREN_526 must
// grow with this table.
const Pair kPairs[PAIRS] = {{1, 0, 0}, {2, 0, 5}, {3, 1, 0}, {4, 1, 5}, {5, 1, 0},
                            {6, 2, 0}, {7, 2, 2}, {8, 3, 5}, {9, 3, 3}};

const StoryRule kRules526[] = {
    {STORY_NEW, {P_LE(29)}, {MAKE(WSTAG526_createCommand829, 829, 0)}},
};

}  // namespace

STORY_END(526, 760, SET_P(30), {0x8011, 1})

namespace {

const StoryEnd kEnds526[] = {END_ROW(526, 760)};

}  // namespace

STAGE_MODULE_STORY(526, kRules526, kEnds526)

Task* WSTAG526_createCommand829(int32_t id) {
    // Asks for room for twelve child pointers, the array the update receives.
    return createTaskWithId(WSTAG526_updateCommand829, sizeof(StageTask), GROUP_CHILDREN_526 * (int32_t)sizeof(Task*),
                            id);
}

void WSTAG526_updateCommand829(Task* task, Task** children) {
    if (task->state == TASK_RUNNING || task->state == TASK_DESTROY) return;
    // This test comes before the setup below, which would otherwise make the children a second
    // time.
    if (task->state == TASK_LEAVING) {
        WSTAG526_fadeOutClutTile(children[0], 0, 0);
        WSTAG526_fadeOutTileDuo(children[1], 0, 0);
        WSTAG526_fadeOutStillTile(children[2], 0, 0);
        for (int32_t i = 0; i < PAIRS; i++) WSTAG526_fadeOutWanderPair(children[FIRST_PAIR + i], 0, 0);
        // Returning to TASK_RUNNING makes the fade a single order; in TASK_LEAVING each update
        // would hand it out again.
        task->setState(task, TASK_RUNNING);
        return;
    }
    children[0] = WSTAG526_createClutTileTask();
    children[1] = WSTAG526_createTileDuoTask();
    children[2] = WSTAG526_createStillTileTask();
    for (int32_t i = 0; i < PAIRS; i++)
        children[FIRST_PAIR + i] = WSTAG526_createWanderPairTask(kPairs[i].tileAnim, kPairs[i].speedIndex, kPairs[i].start);
    task->setState(task, TASK_RUNNING);
}

void WSTAG526_handleCommand829(Task* task, int32_t sub, int32_t) {
    if (sub == FADE_SUB_526) task->setState(task, TASK_LEAVING);
}

Task* WSTAG526_createClutTileTask() { return createTask(WSTAG526_updateClutTile, sizeof(StageTileSolo), 0); }

void WSTAG526_updateClutTile(Task* task, Task**) {
    // The count passed last must match the rows in the id and look tables: one here, two for the
    // duo.
    stageRunGlowTiles(reinterpret_cast<StageTileDuo*>(task), kClutIds, kClutLooks, 1);
}

// The fades start in the same parent update but take different values: 150 here, 90 for the duo,
// 40 for the still tile and 60 for each wander pair.
void WSTAG526_fadeOutClutTile(Task* task, int32_t, int32_t) { stageFadeOutTiles(task, 150); }

Task* WSTAG526_createTileDuoTask() { return createTask(WSTAG526_updateTileDuo, sizeof(StageTileDuo), 0); }

void WSTAG526_updateTileDuo(Task* task, Task**) {
    stageRunGlowTiles(reinterpret_cast<StageTileDuo*>(task), kDuoIds526, kDuoLooks526, 2);
}

void WSTAG526_fadeOutTileDuo(Task* task, int32_t, int32_t) { stageFadeOutTiles(task, 90); }

Task* WSTAG526_createStillTileTask() { return createTask(WSTAG526_updateStillTile, sizeof(StageTileSolo), 0); }

void WSTAG526_updateStillTile(Task* task, Task**) {
    stageRunGlowTiles(reinterpret_cast<StageTileDuo*>(task), kStillIds, kStillLooks, 1);
}

void WSTAG526_fadeOutStillTile(Task* task, int32_t, int32_t) { stageFadeOutTiles(task, 40); }

Task* WSTAG526_createWanderPairTask(int32_t tileAnim, int32_t speedIndex, int32_t start) {
    Task* t = createTask(WSTAG526_updateWanderPair, sizeof(StageWanderPair), 0);
    // A failed creation gives null, which the parent stores in the slot as it is.
    if (!t) return nullptr;
    StageWanderBody& w = reinterpret_cast<StageWanderPair*>(t)->body;
    w.tileAnim = (uint8_t)tileAnim;
    w.speedIndex = (uint8_t)speedIndex;
    w.start = start;
    return t;
}

void WSTAG526_updateWanderPair(Task* task, Task**) {
    StageWanderPair* p = reinterpret_cast<StageWanderPair*>(task);
    stageRunWanderer(task, &p->body, p->tiles, 2);
}

void WSTAG526_moveWanderPair(StageWanderPair* p) { stageMoveWanderer(&p->body); }

void WSTAG526_fadeOutWanderPair(Task* task, int32_t, int32_t) { stageFadeOutWanderer(task, 60); }
