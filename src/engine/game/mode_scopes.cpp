// The one-time registration of the overlays' data snapshots with the modes,
// battle sub-overlays and stage files that enter them.
#include "engine/mode.h"

#include "pc/state_scope.h"
#include "field/field_mode.h"
#include "pc/table_register.h"

PC_SCOPE_EXTERN(fightstg);
PC_SCOPE_EXTERN(stfgtrep);
PC_SCOPE_EXTERN(fieldstg);
PC_SCOPE_EXTERN(ststatus);
PC_SCOPE_EXTERN(stgmcard);
PC_SCOPE_EXTERN(stgvklab);
PC_SCOPE_EXTERN(stvkname);
PC_SCOPE_EXTERN(stgtrain);
PC_SCOPE_EXTERN(stitshop);
PC_SCOPE_EXTERN(stcrdshp);
PC_SCOPE_EXTERN(stcrddek);
PC_SCOPE_EXTERN(stcrdabm);
PC_SCOPE_EXTERN(cardgame);
PC_SCOPE_EXTERN(stqztitl);
PC_SCOPE_EXTERN(stplnmet);
PC_SCOPE_EXTERN(cntysel);
PC_SCOPE_EXTERN(wfightmn);
PC_SCOPE_EXTERN(wfightts);

// One name yields both the scope's text name and its start and stop markers. The mode is the bare
// row number, so 0x06 here stands for mode 0x600.
#define MODE_SCOPE(overlay, mode) {#overlay, PC_SCOPE_START(overlay), PC_SCOPE_STOP(overlay), mode}

const PcModeScope PC_MODE_SCOPES[MODE_SCOPE_ROWS] = {
    MODE_SCOPE(fightstg, 0x06), MODE_SCOPE(stfgtrep, 0x14), MODE_SCOPE(fieldstg, 0x02), MODE_SCOPE(ststatus, 0x10),
    MODE_SCOPE(stgmcard, 0x0C), MODE_SCOPE(stgvklab, 0x0D), MODE_SCOPE(stvkname, 0x0B), MODE_SCOPE(stgtrain, 0x0A),
    MODE_SCOPE(stitshop, 0x0F), MODE_SCOPE(stcrdshp, 0x13), MODE_SCOPE(stcrddek, 0x04), MODE_SCOPE(stcrdabm, 0x12),
    MODE_SCOPE(cardgame, 0x07), MODE_SCOPE(stqztitl, 0x0E), MODE_SCOPE(stplnmet, 0x05), MODE_SCOPE(cntysel, 0x16),
};

namespace {

enum { FIELD_MODE = 0x02, MOD_STAGE_MODE = 0x03, BATTLE_MODE = 0x06, NORMAL_BATTLE_FILE = 520, BATTLE_TEST_FILE = 521 };

// If the scope cannot be created, the file is left unbound and the registration carries on.
void addSubScope(const char* name, StateScope* battle, void* begin, void* end, int file) {
    StateScope* sub = stateScopeCreate(name, battle);
    if (!sub) return;
    stateScopeAddRange(sub, begin, end);
    stateScopeBindSub(file, sub);
}

}  // namespace

// Works on the first call only. The mode scopes come first because the battle and field scopes
// found among them become the parents of the sub-scopes and stage scopes. The range check comes
// last so that it runs with everything registered.
void pcRegisterStateScopes() {
    static bool registered;
    if (registered) return;
    registered = true;
    StateScope* battle = nullptr;
    StateScope* field = nullptr;
    for (const PcModeScope& row : PC_MODE_SCOPES) {
        StateScope* scope = stateScopeCreate(row.name, nullptr);
        if (!scope) continue;
        stateScopeAddRange(scope, row.begin, row.end);
        stateScopeBindMode(row.modeId, scope);
        if (row.modeId == BATTLE_MODE) battle = scope;
        if (row.modeId == FIELD_MODE) field = scope;
    }
    // Mode 0x03 runs in the field overlay as well, so it shares the field's scope. The 12 bytes at
    // defaultStart are registered as carried once for each of the two modes.
    if (field) {
        stateScopeBindMode(MOD_STAGE_MODE, field);
        stateScopeCarry(field, &FIELDSTG_state.defaultStart, 12, MOD_STAGE_MODE);
        stateScopeCarry(field, &FIELDSTG_state.defaultStart, 12, FIELD_MODE);
    }
    if (battle) {
        addSubScope("wfightmn", battle, PC_SCOPE_START(wfightmn), PC_SCOPE_STOP(wfightmn), NORMAL_BATTLE_FILE);
        addSubScope("wfightts", battle, PC_SCOPE_START(wfightts), PC_SCOPE_STOP(wfightts), BATTLE_TEST_FILE);
    }
    // Both tables use the same ranges, so a scope made for a stage in the first is found by name
    // and reused for the second.
    pcBindStages(field, FIELDSTG_extraStages);
    pcBindStages(field, FIELDSTG_stages);
    pcRegisterTables();
    stateScopeCheckRanges();
}

void pcBindStages(StateScope* field, const StageEntry* table) { pcBindStageTable(field, table, PC_STAGE_SCOPE_RANGES); }

// Finds the range row whose key is the stage's init function and binds the stage's file to the
// scope of that name. The stage table ends at a row with mode 0 or at STAGE_TABLE_MAX_ROWS, while
// the range table must end with a row without a name. A stage with no matching row is skipped.
void pcBindStageTable(StateScope* field, const StageEntry* table, const StateScopeRange* ranges) {
    if (!table || !ranges) return;
    for (int i = 0; i < STAGE_TABLE_MAX_ROWS && table[i].mode != 0; i++) {
        const StateScopeRange* row = ranges;
        while (row->name && !(row->key && row->key == table[i].init)) row++;
        if (!row->name) continue;
        // Stages that share a range row share one scope: the range is added just once, but each
        // stage's file is bound.
        StateScope* scope = stateScopeFind(row->name);
        if (!scope) {
            scope = stateScopeCreate(row->name, field);
            if (!scope) continue;
            stateScopeAddRange(scope, row->begin, row->end);
        }
        stateScopeBindSub(table[i].file, scope);
    }
}
