// Shared by the modules that apply stage patch records: the skip and
// override lines, the keys of added slots and the named event texts waiting
// for their entry, both kept from one application to its text resolution.
#pragma once

#include <cstdint>

#include "pc/stage_apply.h"
#include "pc/stage_mods.h"

struct SmApply {
    int stage;
    SdStage* s;
    SmReport* rep;
};

// "%s: stage %d %s skipped: %s" at any level, counted.
void smSkip(const SmApply& a, const char* mod, const char* label, const char* reason);
// When another mod set the field before: said on the ledger of overrides
// and counted; then *setBy names this record's mod.
void smSetBy(const SmApply& a, const char* mod, const char* label, const char* field, const char** setBy);

struct SmSlotKey {
    const char* key;
    int32_t index;
};
struct SmPend {
    int32_t event, kind, off, name;
};
// The slot keys and pending texts of the running application.
extern SmSlotKey* smSlotKeys;
extern int32_t smSlotKeyCount;
extern SmPend* smPend;
extern int32_t smPendN;

// The sections after the actors; each returns 1 when it changed something
// (the catches -1 when memory ran out copying a catch list).
int smApplySlots(const SmApply& a);
int smApplyEvents(const SmApply& a);
int smApplyBattles(const SmApply& a);
int smApplyCatches(const SmApply& a);
