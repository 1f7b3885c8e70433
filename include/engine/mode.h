// Game modes: a mode value's bits 8-15 pick one of 23 overlays, bits 0-7 are
// the overlay's own argument (the field's stage, the title's scene...). The
// mode task runs the current overlay's root task as its only child and ends
// itself when another mode is requested.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/task.h"

struct StateScope;

enum { MODE_TABLE_ROWS = 23, MODE_SCOPE_ROWS = 16, STAGE_TABLE_MAX_ROWS = 4096 };

typedef Task* (*ModeEntryFn)();
extern const ModeEntryFn PC_MODE_ENTRY_POINTS[MODE_TABLE_ROWS];

struct PcModeScope {
    const char* name;
    void* begin;
    void* end;
    int32_t modeId;
};
extern const PcModeScope PC_MODE_SCOPES[MODE_SCOPE_ROWS];

// A stage's start function: creates the stage's task for its owner (the
// field task).
typedef Task* (*StageInitFn)(void* owner);

struct StageEntry {
    int32_t mode;  // 0 ends a table
    int32_t file;
    StageInitFn init;
};

struct StateScopeRange {
    const char* name;  // null ends the table
    StageInitFn key;
    void* begin;
    void* end;
};
extern const StateScopeRange PC_STAGE_SCOPE_RANGES[];

Task* createModeTask();
void pcUpdateModeTask(Task* task, Task** children);
// Never returns for a mode without an entry point: the program ends with 1,
// naming the modes that have one.
Task* pcModeEntryPoint(int32_t mode);
// Writes the modes that have an entry point, read off the table, a line each
// ("      0x200, 0x300 FIELDSTG (the field)": rows that share an entry are
// named together, by the first one's name).
void pcListModesCompiledIn(FILE* out);
const char* pcModeName(int32_t mode);
void pcRegisterStateScopes();
void pcBindStages(StateScope* field, const StageEntry* table);
// pcBindStages over a given range table.
void pcBindStageTable(StateScope* field, const StageEntry* table, const StateScopeRange* ranges);

Task* pcStartField();
Task* pcStartDeckEditor();
Task* pcStartPlayerName();
Task* pcStartBattle();
Task* pcStartCardGame();
Task* pcStartGym();
Task* pcStartPartnerName();
Task* pcStartMemCard();
Task* pcStartVaskLab();
Task* pcStartTitle();
Task* pcStartItemShop();
Task* pcStartFieldMenu();
Task* pcStartCardAlbum();
Task* pcStartCardShop();
Task* pcStartBattleReport();
Task* pcStartCountrySelect();
