// The story of the stages: the rules a stage's story task runs once, on its
// first frame, to start the chapter's event and make the chapter's objects,
// and the end handlers that move the story on when an event ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/task.h"

struct StageSlot;

// A condition of a rule: a test of the progress or a condition code.
enum StoryTest : int8_t { ST_NONE, ST_P_EQ, ST_P_LE, ST_P_GE, ST_P_GT, ST_HOLDS };
struct StoryCond {
    int8_t test;
    int32_t code;  // the progress compared with, or the condition code
    int32_t value;
};

// An effect: an event or a made task into a child slot, or a step of the
// stage's own (spots, place points, map-object switches) that fills its own.
enum StoryDo : int8_t { SD_NONE, SD_EVENT, SD_MAKE, SD_MAKE_ARG, SD_RUN };
struct StoryEffect {
    int8_t kind;
    int8_t slot;
    int32_t arg;  // the event id, or the creator's argument
    Task* (*make)();
    Task* (*makeArg)(int32_t arg);
    void (*run)(Task* story);
};

enum { STORY_CONDS = 5, STORY_EFFECTS = 4 };
// `isElse`: the rule belongs to the chain of the rule before it and runs
// only while no rule of that chain has run.
struct StoryRule {
    int8_t isElse;
    StoryCond when[STORY_CONDS];
    StoryEffect then[STORY_EFFECTS];
};

constexpr int8_t STORY_NEW = 0, STORY_ELSE = 1;
constexpr StoryCond P_EQ(int32_t p) { return {ST_P_EQ, p, 0}; }
constexpr StoryCond P_LE(int32_t p) { return {ST_P_LE, p, 0}; }
constexpr StoryCond P_GE(int32_t p) { return {ST_P_GE, p, 0}; }
constexpr StoryCond P_GT(int32_t p) { return {ST_P_GT, p, 0}; }
constexpr StoryCond HOLDS(int32_t code, int32_t value) { return {ST_HOLDS, code, value}; }
constexpr StoryEffect EVENT(int32_t id, int32_t slot) {
    return {SD_EVENT, (int8_t)slot, id, nullptr, nullptr, nullptr};
}
constexpr StoryEffect MAKE(Task* (*make)(), int32_t slot) {
    return {SD_MAKE, (int8_t)slot, 0, make, nullptr, nullptr};
}
constexpr StoryEffect MAKE(Task* (*make)(int32_t), int32_t arg, int32_t slot) {
    return {SD_MAKE_ARG, (int8_t)slot, arg, nullptr, make, nullptr};
}
constexpr StoryEffect STEP(void (*run)(Task*)) { return {SD_RUN, -1, 0, nullptr, nullptr, run}; }

// An action of an end handler: a code/value pair, or the progress stored.
enum { STORY_SET_PROGRESS = -1 };
struct StoryAction {
    int32_t code;
    int32_t value;
};
constexpr StoryAction SET_P(int32_t p) { return {STORY_SET_PROGRESS, p}; }

// A stage's end handler and the ids of the events it ends.
struct StoryEnd {
    int32_t first, last;
    void (*end)();
};

template <typename T, size_t N>
constexpr int32_t storyCount(const T (&)[N]) {
    return (int32_t)N;
}

// The first-frame run: rules in order, then the task's next state. States
// 1 to 3 return at once, so the rules are tested once per stage entry.
void stageRunStory(Task* task, Task** children, const StoryRule* rules, int32_t count);
// An end handler's actions in order.
void stageRunEnd(const StoryAction* actions, int32_t count);
// The stage's handlers as the `end` of its event rows, by id.
void stageBindEnds(const StoryEnd* ends, int32_t count);
// The task into child slot `slot` of the story task; without such a slot
// the task is not kept.
void stageKeepChild(Task* story, int32_t slot, Task* child);

// The pads of a spot table: row i into child slot first + i; rows of kind 2
// only with `withKind2`.
struct StageEffectSpot;
void stageCreateSpots(Task* story, const StageEffectSpot* spots, int32_t count, int32_t withKind2, int32_t first);

// Map-object switches, over the objects before the first of margin 0: the
// cycle of every object of `anim` set to `cycle`; every object of `anim`
// hidden.
void stageSetObjectCycles(int32_t anim, int32_t cycle);
void stageHideObjects(int32_t anim);

// The place points: one installed row per point, `perEntry` rows an entry,
// keyed by the place the player came by. The entry whose key is `place` /
// `placeArg` fills the exit slots from slot 0; a list without the key copies
// nothing. The copy stops at the slot list's end (a slot of type 0).
struct StagePlaceRow {
    int16_t keyPlace, keyPlaceArg;
    uint16_t arg, place, placeArg, x, y, dir;
};
struct StagePlaceList {
    int16_t stage;
    int16_t entries;
    int16_t perEntry;
    uint32_t places;  // bit p: the list has an entry keyed by place p
};
const StagePlaceList* stagePlaceList(int32_t stage);
int32_t copyPlacePoints(StageSlot* slots, const StagePlaceRow* rows, int32_t rowCount, int32_t perEntry, int32_t place,
                        int32_t placeArg);
// The stage's copy, from its installed list and the game state's key.
void stageCopyPlacePoints(int32_t stage);
// The installed list's checks: 0, or -1 with the fault in why.
int stagePlacePointsCheck(int32_t stage, const void* data, size_t size, char* why, size_t cap);

// A module whose story is its rules and end handlers.
#define STORY_END(N, ID, ...)                                      \
    void WSTAG##N##_endEvent##ID() {                               \
        static const StoryAction actions[] = {__VA_ARGS__};        \
        stageRunEnd(actions, storyCount(actions));                 \
    }
#define STORY_ENDS(N, FIRST, LAST, ...)                            \
    void WSTAG##N##_endEvents##FIRST##To##LAST() {                 \
        static const StoryAction actions[] = {__VA_ARGS__};        \
        stageRunEnd(actions, storyCount(actions));                 \
    }
#define END_ROW(N, ID) {ID, ID, WSTAG##N##_endEvent##ID}
#define ENDS_ROW(N, FIRST, LAST) {FIRST, LAST, WSTAG##N##_endEvents##FIRST##To##LAST}

// Modules whose story is their rules (`RULES`) and end handlers (`ENDS`).
#define STAGE_MODULE_STORY(N, RULES, ENDS)                                                              \
    void WSTAG##N##_runStory(Task* task, Task** children) {                                             \
        stageRunStory(task, children, RULES, storyCount(RULES));                                        \
    }                                                                                                   \
    STAGE_MODULE_WITH(N, WSTAG##N##_runStory, stageBindEnds(ENDS, storyCount(ENDS)))
#define STAGE_MODULE_RULES(N, RULES)                                                                    \
    void WSTAG##N##_runStory(Task* task, Task** children) {                                             \
        stageRunStory(task, children, RULES, storyCount(RULES));                                        \
    }                                                                                                   \
    STAGE_MODULE_UPDATE(N, WSTAG##N##_runStory)
#define STAGE_MODULE_ENDS(N, ENDS) STAGE_MODULE_WITH(N, stageUpdateCommon, stageBindEnds(ENDS, storyCount(ENDS)))

// A module whose first frame only copies its place points.
#define STAGE_MODULE_PLACES(N)                                                                          \
    void WSTAG##N##_copyPlacePoints(Task*) { stageCopyPlacePoints(N); }                                 \
    const StoryRule WSTAG##N##_rules[] = {{STORY_NEW, {}, {STEP(WSTAG##N##_copyPlacePoints)}}};          \
    STAGE_MODULE_RULES(N, WSTAG##N##_rules)
