// Stage modules: one per field stage, reached only through its row in the
// stage tables. Each module's start makes the stage task and runs its setup,
// which describes the stage to the field; its data lies in its own scope, so
// a visit starts from the module's initial data.
#pragma once

#include <cstdint>

#include "engine/mode.h"
#include "engine/task.h"
#include "libgte.h"
#include "pc/state_scope.h"

struct StageTask {
    Task task;
    void* owner;  // the field task
};

typedef void (*StageSetupFn)();

struct StageFuncs {
    StageSetupFn setup;
    StageInitFn start;
    TaskUpdate update;
};

// The build's table of every stage module (and the hub stage's row without
// functions), ended by a row without a name.
struct SdSetup {
    const char* name;
    int32_t number;
    StageSetupFn setup;
    StageInitFn start;
    const char* functions;
};
extern const SdSetup SD_SETUPS[];

enum { STAGE_MODULES = 293, STAGE_HUB_NUMBER = 260, STAGE_TINT_NONE = 0 };

// What the game's setups fix for every stage, apart from the per-stage game
// data: region, child slots, tint, facing, music track, the lists and map
// levels it may or must have.
enum StageLevelForm {
    STAGE_LEVELS_REGULAR,  // level 0 and 7, level 4 optional
    STAGE_LEVELS_NONE,     // stores no level
    STAGE_LEVELS_ZERO,     // level 0 only
    STAGE_LEVELS_NATIVE,   // 0 and 4; its trigger level comes from its native events
};

struct StageCatalogRow {
    int16_t number;
    int8_t childSlots;
    int8_t tint;  // 0 none, 1 grey, 2 blue, 3 blue on
    int8_t facing;
    int8_t track;
    int8_t hasActors;
    int8_t hasSlots;
    int8_t secondWalk;  // stores level 1
    int8_t levelForm;
    int8_t altSlots;    // stageSlots0/1
    int8_t altBattles;  // number of stageBattles0..n arrays
};

extern const CVECTOR STAGE_TINTS[4];
// The row of a stage module's number, or null.
const StageCatalogRow* stageCatalog(int32_t number);
const StageCatalogRow* stageCatalogAt(int32_t index);

// The module's own scoped record: `fresh` is 1 in its start-up image, so it
// reads 1 again whenever the module's data was restored.
struct StageModuleData {
    int32_t fresh;
};

// The common start, update and setup every module runs.
Task* stageStart(void* owner, TaskUpdate update, int32_t number, StageSetupFn setup);
void stageUpdateCommon(Task* task, Task** children);
void stageSetup(int32_t number, StageModuleData* data);
// Stages whose setup found no installed data: in all, and those of them
// without a setup row (which also run without their files).
struct StageMissing {
    int32_t stages, withoutFiles;
};
// On: the setups that follow count the stages without data instead of
// naming each (named only on the "field" channel at the trace level); the
// count starts again at 0. Off: each is named again.
void stageGatherMissing(bool on);
StageMissing stageMissingGathered();
// The setups that depend on the game state, run at the end of a setup.
void stageApplyConditions(int32_t number);
// The packed code of a stage's music: bank and track (0 without a bank).
int32_t stageMusicCode(int32_t bank, int32_t track);
// The setup rows of the stages the game's setups are known by in full, or null.
struct FieldStageRow;
const FieldStageRow* stageKnownRow(int32_t number);

#define STAGE_MODULE(N) STAGE_MODULE_UPDATE(N, stageUpdateCommon)

// A module whose story update is its own (`UPDATE`, which runs the common one).
#define STAGE_MODULE_UPDATE(N, UPDATE) STAGE_MODULE_WITH(N, UPDATE, (void)0)

// ... and whose setup ends with `AFTER_SETUP`.
#define STAGE_MODULE_WITH(N, UPDATE, AFTER_SETUP)                                               \
    PC_SCOPE_DATA(wstag##N) StageModuleData WSTAG##N##_data = {1};                              \
    void WSTAG##N##_setupStage() {                                                              \
        stageSetup(N, &WSTAG##N##_data);                                                        \
        AFTER_SETUP;                                                                            \
    }                                                                                           \
    void WSTAG##N##_updateStage(Task* task, Task** children) { UPDATE(task, children); }        \
    const StageSetupFn WSTAG##N##_stageFuncs[] = {WSTAG##N##_setupStage};                       \
    Task* WSTAG##N##_startStage(void* owner) {                                                  \
        return stageStart(owner, WSTAG##N##_updateStage, N, WSTAG##N##_stageFuncs[0]);           \
    }
