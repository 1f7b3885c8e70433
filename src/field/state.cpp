// The field's stage record, the stage pick and the record's operations.
#include <cstddef>
#include <cstring>

#include "engine/game_state.h"
#include "field/field_data.h"
#include "field/field_mode.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/state_scope.h"
#include "pc/mod_stage_field.h"

static_assert(offsetof(FieldState, defaultStartDir) == offsetof(FieldState, defaultStart) + 8,
              "the start position and direction are carried as one range");

PC_SCOPE_DATA(fieldstg) FieldState FIELDSTG_state = {
    0,       nullptr, 0,       0,       nullptr, nullptr, 0,       0,       nullptr,           nullptr,
    nullptr, {0, 0},  0,       {},      0,       0,       0,       0,       nullptr,           0,
    0,       0,       0,       0,       {0, 0},  0,       FIELDSTG_pickStage, FIELDSTG_getFileEntry,
    FIELDSTG_getActorWidth, FIELDSTG_findBattles};

void FIELDSTG_pickStage() {
    int32_t progress = GAME.progress;
    int32_t mode = GAME.funcs.getMode();
    memset(&FIELDSTG_state, 0, offsetof(FieldState, defaultStart));
    if (pcModStagePick(mode, &FIELDSTG_state)) return;
    // At the late-game progress the extra table replaces the stages it
    // lists; a mode it does not list still finds its ordinary stage, or the
    // field would show nothing where the player can walk.
    const StageEntry* tables[2] = {progress == FIELD_EXTRA_PROGRESS ? FIELDSTG_extraStages : nullptr,
                                   FIELDSTG_stages};
    for (const StageEntry* table : tables) {
        for (const StageEntry* row = table; row && row->mode; row++) {
            if (row->mode != mode) continue;
            FIELDSTG_state.stageFile = row->file;
            FIELDSTG_state.stageInit = row->init;
            return;
        }
    }
    plogLine(kLogField, "field: mode 0x%X has no stage at progress %d; the field shows nothing\n", (unsigned)mode,
             progress);
}

int32_t FIELDSTG_getFileEntry(int32_t kind) {
    const int32_t* entries = fieldDataFileEntries();
    return entries && kind >= 0 && kind < FIELD_ACTOR_KINDS ? entries[kind] : 0;
}

int32_t FIELDSTG_getActorWidth(int32_t kind) {
    // The width table is two longer than the kinds; those two have no actor.
    const uint8_t* widths = fieldDataActorWidths();
    return widths && kind >= 0 && kind < FIELD_ACTOR_KINDS ? widths[kind] : 0;
}

FieldBattles* FIELDSTG_findBattles(FieldBattles* list, int32_t id) {
    if (!list) return nullptr;
    for (int i = 0; i < FIELD_BATTLE_SEARCH; i++)
        if (list[i].id == id) return &list[i];
    return nullptr;
}

int32_t fieldStageTextFile() { return FIELDSTG_state.textFile; }
void fieldSetStageTextFile(int32_t file) { FIELDSTG_state.textFile = file; }
int fieldIsIdle() {
    const FieldState& s = FIELDSTG_state;
    return !s.frozen && !s.menuOpen && !s.busy && !s.battleStarting;
}
int fieldMenuIsOpen() { return FIELDSTG_state.menuOpen; }
