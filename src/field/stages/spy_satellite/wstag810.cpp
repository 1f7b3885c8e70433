// Stage 810: its 62 launch pads, the switch between its two sets of trigger
// slots (events 9000 and 9001), which its setup also uses, and its three
// doors (commands 842 to 844).
#include "engine/game_state.h"
#include "field/field_data.h"
#include "field/field_map.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_objects.h"
#include "field/stage_tiles.h"

namespace {

// Places the pads and gives each of three doors one of two forms, chosen by a flag: a closed pair
// that answers a command, or an opened pair with id -1. Both forms share one update and one look
// table, and the ends of events 990, 1000 and 1010 carry the flags that choose the opened form at
// a later setup. Apart from that, events 9000 and 9001 swap the trigger cells and slots, with
// GAME.altTriggers telling which set is in use.
const StageEffectSpot kPads810[] = {
    {60, 0, 92, 181}, {60, 0, 92, 245}, {60, 0, 92, 405}, {52, 0, 92, 469}, {60, 0, 156, 213},
    {52, 0, 220, 245}, {60, 0, 220, 309}, {44, 0, 236, 748}, {44, 0, 252, 917}, {60, 0, 284, 149},
    {60, 0, 284, 469}, {44, 0, 284, 804}, {60, 0, 300, 716}, {60, 0, 316, 949}, {60, 0, 348, 181},
    {60, 0, 348, 836}, {60, 0, 380, 133}, {52, 0, 412, 469}, {60, 0, 444, 421}, {60, 0, 476, 277},
    {60, 0, 508, 549}, {52, 0, 540, 469}, {60, 0, 572, 133}, {60, 0, 572, 581}, {60, 0, 636, 613},
    {60, 0, 668, 405}, {60, 0, 700, 133}, {60, 0, 700, 645}, {60, 0, 732, 373}, {60, 0, 748, 1053},
    {60, 0, 764, 677}, {60, 0, 796, 245}, {60, 0, 828, 549}, {52, 0, 860, 437}, {60, 0, 876, 701},
    {52, 0, 876, 765}, {60, 0, 876, 829}, {60, 0, 940, 861}, {60, 0, 956, 325}, {60, 0, 956, 421},
    {60, 0, 972, 909}, {52, 0, 1004, 829}, {60, 0, 1004, 957}, {60, 0, 1020, 677}, {52, 0, 1068, 925},
    {52, 0, 1084, 133}, {52, 0, 1084, 581}, {60, 0, 1100, 1037}, {60, 0, 1116, 501}, {60, 0, 1164, 845},
    {60, 0, 1180, 437}, {52, 0, 1244, 245}, {52, 0, 1244, 501}, {60, 0, 1244, 661}, {60, 0, 1260, 861},
    {60, 0, 1260, 1053}, {52, 0, 1308, 437}, {60, 0, 1308, 565}, {60, 0, 1308, 693}, {60, 0, 1308, 757},
    {52, 0, 108, 732}, {44, 0, 204, 1037},
};

void createSpots810(Task* story) { stageCreateSpots(story, kPads810, storyCount(kPads810), 0, 0); }

// The last number of each MAKE is a child slot. The pads fill slots 0 to 61, so the doors take 62,
// 63 and 64; adding a pad means moving the doors up. Both forms of a door use the same slot, since
// only one of them is made.
const StoryRule kRules810[] = {
    {STORY_NEW, {}, {STEP(createSpots810)}},
    {STORY_NEW, {HOLDS(0x406E, 0)}, {MAKE(WSTAG810_createTilePairN1, 844, 62)}},
    {STORY_ELSE, {}, {MAKE(WSTAG810_createTilePairNDone, 1, 62)}},
    {STORY_NEW, {HOLDS(0x406F, 0)}, {MAKE(WSTAG810_createTilePairN3, 843, 63)}},
    {STORY_ELSE, {}, {MAKE(WSTAG810_createTilePairNDone, 3, 63)}},
    {STORY_NEW, {HOLDS(0x406D, 0)}, {MAKE(WSTAG810_createTilePairN5, 842, 64)}},
    {STORY_ELSE, {}, {MAKE(WSTAG810_createTilePairNDone, 5, 64)}},
};

}  // namespace

// Event 990 belongs to the door of command 842, event 1000 to 844 and event 1010 to 843, as the
// flags in the rules show.
STORY_END(810, 990, {0x406D, 1}, {0x1C3A, 1})
STORY_END(810, 1000, {0x406E, 1}, {0x1C3B, 1})
STORY_END(810, 1010, {0x406F, 1}, {0x1C3C, 1})
STORY_END(810, 1035, SET_P(41))

namespace {

const StoryEnd kEnds810[] = {END_ROW(810, 990), END_ROW(810, 1000), END_ROW(810, 1010), END_ROW(810, 1035)};

}  // namespace

STAGE_MODULE_STORY(810, kRules810, kEnds810)

namespace {

enum { FIRST_SET_ENTRY = 3, SECOND_SET_ENTRY = 4, SECOND_SET_FLAG = 32 };

// The trigger cells and the slots of one set; the set's flag in the game
// state. Without the stage's data there is no set to take: the slots stay.
void takeSet(int32_t second) {
    GAME.altTriggers = second ? SECOND_SET_FLAG : 0;
    const FieldStageData* s = fieldDataStage(810);
    if (!s) return;
    // The file key holds the archive number in its upper 16 bits and the entry in the lower ones:
    // archive 5 with the second set gives 0x50004. A zero archive leaves the trigger level alone,
    // but the slots below still change.
    if (s->row.archive)
        FIELDSTG_map.setFile(FIELD_MAP_TRIGGER_LEVEL,
                             (s->row.archive << 16) | (second ? SECOND_SET_ENTRY : FIRST_SET_ENTRY));
    // Only the pointer changes; the slots stay in the stage's own working data, so what is written
    // to a slot is still there when its set comes back.
    FIELDSTG_state.slots = static_cast<StageSlot*>(s->working[second ? FL_SLOTS1 : FL_SLOTS0]);
}

}  // namespace

// Acts only while the second set is in use, so starting the event twice changes nothing more. The
// switch is finished on return, hence no task.
Task* WSTAG810_startEvent9000() {
    if (GAME.altTriggers != 0) takeSet(0);
    return nullptr;
}

// The mirror of event 9000: acts only while the first set is in use.
Task* WSTAG810_startEvent9001() {
    if (GAME.altTriggers == 0) takeSet(1);
    return nullptr;
}

namespace {

// Low-byte durations.
const AnimFrame kClosedRows[] = {{0, 6}, {1, 6}, {2, 6}, {255, 0}};
const AnimFrame kOpenRows[] = {{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {255, 0}};
// Fourteen frames of 4 ticks make the opening last 56 ticks. Its last frame, 84, is named again in
// kDoor.
const AnimFrame kOpening[] = {{71, 4}, {72, 4}, {73, 4}, {74, 4}, {75, 4}, {76, 4}, {77, 4},
                              {78, 4}, {79, 4}, {80, 4}, {81, 4}, {82, 4}, {83, 4}, {84, 4}, {255, 0}};
// The update and the command handler must both be given this same table, as they work on the same
// pair.
const TilePairLooks kDoor = {kClosedRows, kOpening, kOpenRows, 85, 84, 70, 1};

Task* createTilePairN(int32_t id, int32_t anim) {
    return stageCreateTilePair(WSTAG810_updateTilePairN, id, anim, 0);
}

}  // namespace

Task* WSTAG810_createTilePairN1(int32_t id) { return createTilePairN(id, 1); }
Task* WSTAG810_createTilePairN3(int32_t id) { return createTilePairN(id, 3); }
Task* WSTAG810_createTilePairN5(int32_t id) { return createTilePairN(id, 5); }

// Plays its opening run on every entry into the stage.
Task* WSTAG810_createTilePairNDone(int32_t anim) {
    // The id -1 takes the place of a command number, and the last argument is 1 where the closed
    // form passes 0.
    return stageCreateTilePair(WSTAG810_updateTilePairN, -1, anim, 1);
}

void WSTAG810_updateTilePairN(Task* task, Task**) { stageRunTilePair(reinterpret_cast<StageTilePair*>(task), &kDoor); }

// One handler serves the three doors: the task passed in tells which one opens. The sub-command
// goes on unchecked, so stageOpenTilePair has to judge it.
void WSTAG810_handleCommands842To844(Task* task, int32_t sub, int32_t) { stageOpenTilePair(task, sub, &kDoor); }
