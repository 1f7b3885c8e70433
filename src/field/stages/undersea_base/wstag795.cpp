// Stage 795: its countdown, which starts event 1505 when it runs out, and its
// door (command 836).
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_objects.h"
#include "field/stage_tiles.h"

namespace {

// Makes a countdown task in child slot 0 and a door in slot 1, leaving the counting and the door's
// movement to shared stage functions. Flag 0x4063 chooses the door's form: at 0 it is closed and
// answers command 836, at 1 it is made already opened with id -1. The end of event 840 carries
// that flag.
enum { COUNTDOWN_FILE_795 = 1782, COUNTDOWN_EVENT_795 = 1505 };

const StoryRule kRules795[] = {
    {STORY_NEW, {}, {MAKE(WSTAG795_createTimer, 0)}},
    {STORY_NEW, {HOLDS(0x4063, 0)}, {MAKE(WSTAG795_createTilePair, 836, 1)}},
    {STORY_ELSE, {HOLDS(0x4063, 1)}, {MAKE(WSTAG795_createTilePairDone, 1)}},
    {STORY_NEW, {HOLDS(0x4043, 0), P_EQ(32)}, {EVENT(830, 2)}},
};

}  // namespace

STORY_END(795, 830, {0x4043, 1})
STORY_END(795, 840, {0x1C05, 1}, {0x4063, 1})

namespace {

const StoryEnd kEnds795[] = {END_ROW(795, 830), END_ROW(795, 840)};

}  // namespace

STAGE_MODULE_STORY(795, kRules795, kEnds795)

Task* WSTAG795_createTimer() { return createTask(WSTAG795_updateTimer, sizeof(StageTask), (int32_t)sizeof(Task*)); }

void WSTAG795_updateTimer(Task* task, Task** children) {
    stageRunCountdown(task, children, COUNTDOWN_FILE_795, COUNTDOWN_EVENT_795);
}

Task* WSTAG795_createTilePair(int32_t id) { return stageCreateTilePair(WSTAG795_updateTilePair, id, 1, 0); }

Task* WSTAG795_createTilePairDone() { return stageCreateTilePair(WSTAG795_updateTilePair, -1, 1, 1); }

void WSTAG795_updateTilePair(Task* task, Task**) {
    stageRunTilePair(reinterpret_cast<StageTilePair*>(task), &TILE_PAIR_LOOKS);
}

void WSTAG795_handleCommand836(Task* task, int32_t sub, int32_t) { stageOpenTilePair(task, sub, &TILE_PAIR_LOOKS); }
