// The field's hooks for the new stages of mods (modes 0x300-0x3FF): the stage
// pick, the mod stage task that sets the field up from the registry record,
// the mapping of a mod mode to its fallback stage wherever the game decides
// by a stage's mode, the visited mark, the area-name banner and the player
// icon's log signal.
#pragma once

#include <cstdint>

#include "engine/mode.h"
#include "engine/task.h"

struct FieldState;
struct MsStage;

struct PcModStageTask {
    Task task;
    void* owner;  // the field task that started the stage
};

// 0 for a mode outside 0x300-0x3FF; else 1 with the stage chosen.
int32_t pcModStagePick(int32_t mode, FieldState* state);
// The row of a mode in the field's active stage table, or null.
const StageEntry* pcStageRowOf(int32_t mode);
Task* pcModStageStart(void* owner);
void pcModStageUpdate(Task* task, Task** children);
void pcModStageSetup(const MsStage* stage);
// A mod mode's fallback stage mode; any other mode unchanged.
int32_t pcModeAsOriginal(int32_t mode);
int32_t pcStatusHalf();
int32_t pcStatusArea();
void pcStatusVisited(int32_t* out);
void pcInstallModStageStatus();
void pcFieldMarkVisited(int32_t mode);
int32_t pcFieldBannerEntries(int32_t mode, int32_t* area, int32_t* place);
int32_t pcFieldBannerShow(int32_t mode);
int32_t pcActorIconSignal(int32_t found);
