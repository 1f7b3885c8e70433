// The battle test bench (battle mode with an argument of 1-6): two fighters
// on a stage without rules or turns, with lists to pick the fighters, camera
// points, stages, motions and technique effects, and keys for an entrance, a
// form change and the turning camera. Every screen reads pad port 0.
#pragma once

#include <cstdint>

#include "engine/task.h"
#include "engine/text_window.h"

enum {
    BENCH_PAIRS = 7,
    BENCH_ROWS = 14,
    BENCH_MOTIONS = 62,
    BENCH_EFFECTS = 19,
    BENCH_EFFECT_LABELS = 20,
    BENCH_STAGES = 55,
    BENCH_PARTNER_CAMERAS = 12,
    BENCH_ENEMY_CAMERAS = 3,
    BENCH_PARTNER_ENTRIES = 55,   // fighter cache entries 0-54
    BENCH_FIGHTER_ENTRIES = 248,  // and 55-247 the enemies
    BENCH_LIST_LAYER = 0x1005,
    BENCH_LIST_ID = 0xFFFF,
};

enum BattleTestChild {
    BENCH_TASK,
    BENCH_COMMANDS,
    BENCH_CAMERA,
    BENCH_LIGHTS,
    BENCH_STAGE,
    BENCH_FIGHTERS,
    BENCH_CAMERAS,
    BENCH_STAGES_LIST,
    BENCH_MOTIONS_LIST,
    BENCH_EFFECTS_LIST,
    BENCH_MODELS,
    BENCH_CHILDREN,
};

struct BattleTest {
    Task task;
    int32_t page;  // the last list page, 1-5
    int32_t side;  // -1: the list was cancelled
    int32_t fighter, camera, stage, motion, effect;
};

struct BattleTestCursors {
    int32_t fighter[2];  // the creature the cursors belong to, per side
    int32_t side;
    int32_t cursor[2];
    int32_t scroll[2];
};

enum BattleTestListKind { LIST_FIGHTERS, LIST_CAMERAS, LIST_STAGES, LIST_MOTIONS, LIST_EFFECTS };

// One list task: its columns of values, the saved cursors it moves, and
// where it writes the pick back. Its children are its text windows, two
// columns of 14.
struct BattleTestList {
    Task task;
    int32_t kind;
    int32_t columns;
    int32_t values[2][BENCH_FIGHTER_ENTRIES];
    int32_t count[2];
    int32_t shown[2];
    int32_t* curSide;
    int32_t* cursor;  // [columns]
    int32_t* scroll;  // [columns], null: the list does not scroll
    int32_t* side;    // written back: the column, -1 on cancel
    int32_t* pick;
};

extern const int16_t WFIGHTTS_fighters[BENCH_PAIRS][2];
extern int32_t WFIGHTTS_fighterSide, WFIGHTTS_fighterCursors[2], WFIGHTTS_fighterScrolls[2];
extern int32_t WFIGHTTS_cameraSide, WFIGHTTS_cameraPicks[2];
extern int32_t WFIGHTTS_stageCursor, WFIGHTTS_stageScroll;
extern BattleTestCursors WFIGHTTS_motionCursors, WFIGHTTS_effectCursors;
extern int32_t WFIGHTTS_speedMode, WFIGHTTS_displayX, WFIGHTTS_displayY;

Task* WFIGHTTS_start();
void WFIGHTTS_battleTest(Task* task, Task** children);
void WFIGHTTS_initLayers();
void WFIGHTTS_loadImages();

Task* WFIGHTTS_createFighterList(int32_t* side, int32_t* pick);
Task* WFIGHTTS_createCameraList(int32_t* side, int32_t* pick);
Task* WFIGHTTS_createStageList(int32_t* result);
Task* WFIGHTTS_createMotionList(int32_t* side, int32_t* motion);
Task* WFIGHTTS_createEffectList(int32_t* side, int32_t* effect);
void WFIGHTTS_updateList(Task* task, Task** children);

// The label of a list row, our own text (the fighter list names the
// creatures from the creature-name texts instead).
const char* WFIGHTTS_label(int32_t kind, int32_t side, int32_t value);
