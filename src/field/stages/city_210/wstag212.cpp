// Stage 212: its tile effect (command 810), played at one of three places,
// each with its own sound.
#include "engine/sound.h"
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_tiles.h"

namespace {

// Three frame lists make up one tile effect, which a task plays through the shared stage code. The
// command handler looks its sub number up in a table of places, starts the effect there and plays
// that place's sound. Apart from this, the story rules choose events by P and flags, and the ends
// of those events change the same values, which moves the story on to the next rule. This first
// list holds frame 94 for 211 of the 241 ticks before its closing entry.
const AnimFrame kLayer0[] = {{92, 5}, {93, 5}, {94, 3}, {95, 3}, {94, 211}, {95, 3}, {94, 3}, {93, 4}, {92, 4}, {255, 999}};
const AnimFrame kLayer1[] = {
    {300, 80}, {81, 3}, {82, 3}, {83, 2}, {84, 2}, {85, 2}, {86, 2}, {83, 2}, {84, 2}, {85, 2}, {86, 2}, {83, 2},
    {84, 2},   {85, 2}, {86, 2}, {83, 2}, {84, 2}, {85, 2}, {86, 2}, {83, 2}, {84, 2}, {85, 2}, {86, 2}, {83, 2},
    {84, 2},   {85, 2}, {86, 2}, {83, 2}, {84, 2}, {85, 2}, {86, 2}, {83, 2}, {84, 2}, {85, 2}, {86, 2}, {83, 2},
    {84, 2},   {85, 2}, {86, 2}, {83, 2}, {84, 2}, {85, 2}, {86, 2}, {87, 2}, {84, 2}, {88, 2}, {86, 2}, {87, 2},
    {84, 2},   {88, 2}, {89, 2}, {87, 2}, {90, 2}, {88, 2}, {89, 2}, {87, 2}, {90, 2}, {91, 2}, {255, 999}};
const AnimFrame kLayer2[] = {
    {300, 32}, {50, 3}, {51, 3}, {52, 3}, {53, 3}, {54, 3}, {55, 3}, {56, 3}, {57, 3}, {58, 3}, {59, 3}, {60, 3},
    {61, 3},   {62, 8}, {63, 3}, {64, 3}, {65, 3}, {66, 3}, {67, 3}, {68, 3}, {69, 3}, {70, 2}, {71, 2}, {68, 2},
    {69, 2},   {70, 2}, {71, 2}, {68, 2}, {69, 2}, {70, 2}, {71, 2}, {68, 2}, {69, 2}, {70, 2}, {71, 2}, {68, 2},
    {69, 2},   {70, 2}, {71, 2}, {68, 2}, {69, 2}, {70, 2}, {71, 2}, {68, 2}, {69, 2}, {70, 2}, {71, 2}, {68, 2},
    {69, 2},   {70, 2}, {71, 2}, {68, 2}, {69, 2}, {70, 2}, {71, 2}, {68, 2}, {69, 2}, {70, 2}, {71, 2}, {68, 2},
    {69, 2},   {70, 2}, {71, 2}, {68, 2}, {69, 2}, {70, 2}, {71, 2}, {68, 2}, {69, 2}, {70, 2}, {71, 2}, {68, 2},
    {69, 2},   {70, 2}, {71, 2}, {68, 2}, {69, 4}, {70, 4}, {71, 4}, {72, 3}, {73, 3}, {74, 3}, {75, 2}, {76, 2},
    {77, 3},   {78, 3}, {79, 3}, {78, 3}, {79, 4}, {80, 4}, {255, 999}};

const TileEffectStage kEffect212 = {{kLayer0, kLayer1, kLayer2}, {0, 0, 0}, {-1, 1, 2}, 0, 0, 0};

struct Place {
    int16_t sub, x, y;
    int32_t sound;
};
// Each place lies 40 further in x and 20 less in y than the one before. The sub numbers differ, so
// a command starts one place at most.
const Place kPlaces[] = {{815, 217, 292, 0x10C0000}, {826, 257, 272, 0x10C0001}, {827, 297, 252, 0x10C0002}};

// At P 2 one of three flags chooses event 10, 11 or 12, the earlier rule coming first if several
// are set. At P 11 event 271 sets 0x4004 at its end, so event 273 comes next and moves P to 12.
const StoryRule kRules212[] = {
    {STORY_NEW, {P_EQ(2), HOLDS(0x7000, 1)}, {EVENT(10, 0)}},
    {STORY_ELSE, {P_EQ(2), HOLDS(0x7001, 1)}, {EVENT(11, 0)}},
    {STORY_ELSE, {P_EQ(2), HOLDS(0x7002, 1)}, {EVENT(12, 0)}},
    {STORY_ELSE, {P_EQ(11), HOLDS(0x4004, 0)}, {EVENT(271, 0)}},
    {STORY_ELSE, {P_EQ(11), HOLDS(0x4004, 1)}, {EVENT(273, 0)}},
    {STORY_ELSE, {P_EQ(13), HOLDS(0x1C0D, 1)}, {EVENT(352, 0)}},
};

}  // namespace

// One end serves the whole range 10 to 12, so whichever of the three events ran, P becomes 3.
STORY_ENDS(212, 10, 12, SET_P(3))
STORY_END(212, 271, {0x4005, 1}, {0x4004, 1})
STORY_END(212, 273, SET_P(12))
STORY_END(212, 352, {0x4005, 0}, SET_P(14))

namespace {

const StoryEnd kEnds212[] = {ENDS_ROW(212, 10, 12), END_ROW(212, 271), END_ROW(212, 273), END_ROW(212, 352)};

}  // namespace

STAGE_MODULE_STORY(212, kRules212, kEnds212)

Task* WSTAG212_createCommand810(int32_t id) {
    // The size must be that of StageTileEffect, since the update casts the task to it.
    return createTaskWithId(WSTAG212_updateTileEffect, sizeof(StageTileEffect), 0, id);
}

void WSTAG212_updateTileEffect(Task* task, Task**) {
    stageRunTileEffect(reinterpret_cast<StageTileEffect*>(task), &kEffect212);
}

void WSTAG212_handleCommand810(Task* task, int32_t sub, int32_t) {
    for (const Place& p : kPlaces) {
        // A sub number that is not in the table starts nothing and plays no sound.
        if (p.sub != sub) continue;
        stageStartTileEffect(task, p.x, p.y);
        SOUND.playSound(p.sound);
    }
}
