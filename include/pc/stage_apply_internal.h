// Shared by the modules that apply stage patch records: the skip and
// override lines, the keys of added slots and the named event texts waiting
// for their entry, both kept from one application to its text resolution.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/stage_apply.h"
#include "pc/stage_mods.h"

struct SmApply {
    int stage;
    SdStage* s;
    SmReport* rep;
};

// "<mod>: <document>: stage <n> <label> skipped: <reason>" at any level
// (or to the function smSkipTo set), counted.
void smSkip(const SmApply& a, const SmFile* f, const char* label, const char* reason);
// A patch whose own document also removes what it names (the removals run
// after the patches and take the patch away with the rest): true after its
// skip line.
bool smRemovedHere(const SmApply& a, const SmFile* f, const SmRef* rems, int32_t n, int32_t index, const char* key,
                   const char* label);
// When another mod set the field before: said on the ledger of overrides
// and counted; then *setBy names this record's mod.
void smSetBy(const SmApply& a, const char* mod, const char* label, const char* field, const char** setBy);
// An entry of a stage document that sets fields of one actor or slot: what
// it names, the fields it sets, and whether it patches (rather than adds) it.
struct SmFieldEntry {
    int32_t index;
    const char* key;
    uint32_t mask;
    bool patch;
};
// One kind of entry of the stage documents whose fields two mods may set:
// the actors' patches, or the slots' patches and additions.
struct SmFieldEdits {
    int32_t (*count)(const SmFile* f);
    SmFieldEntry (*entry)(const SmFile* f, int32_t i);
    bool slot;  // the removals that count are the slots'
    int fields;
    const char* const* names;
    void (*label)(char* out, size_t cap, int32_t index, const char* key);
};
// The fields of that kind two mods' documents set, each mod before the last
// to set one said on the ledger to lose to it (see smCheckOverrides).
void smCheckFieldOverrides(const SmFieldEdits& kind);
// The slots' part of smCheckOverrides.
void smCheckSlotOverrides();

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
