// Applying the mods' stage patch records to a copy of a stage: every record
// of the stage in load order, entry by entry, with one line for each entry
// that does not fit the stage at this story progress and for each value one
// mod sets over another's. The records themselves are never changed.
#pragma once

#include <cstdint>

#include "pc/stage_data.h"

struct SmReport {
    int32_t patched, added, removed;  // actors
    int32_t skipped, conflicts, texts;
    int32_t slotsPatched, slotsAdded, slotsRemoved;
    int32_t eventsPatched, eventsAdded;
    int32_t battlesPatched, areasAdded;
    int32_t fishingSet, spotsAdded, prizesSet;
};

// Applies every kept record of `stage` to s; rep may be null. 1 when anything
// changed, else 0 (also when no record exists for the stage).
int smApplyStage(int stage, SdStage* s, SmReport* rep);
// Where the lines of the entries skipped go: with a function set, to it
// (the document, the entry as the line names it and the reason) instead of
// the log, so that the validation tells what the game's visit would say;
// null puts them back on the log.
struct SmFile;
typedef void (*SmSkipFn)(void* ud, const SmFile* f, const char* label, const char* reason);
void smSkipTo(SmSkipFn fn, void* ud);
// The line of an entry skipped, the same in the game's log and the
// validation's: the game leads with the mod's name and the document's path
// within it, the validation with the whole path; `when` ends it (may be "").
// Past the first few of one document, one line counts the rest.
void smSaySkip(const SmFile* f, bool game, const char* label, const char* reason, const char* when);
void smSayMoreSkipped(const SmFile* f, bool game, int more);
// Only the actor sections of the stage's first record, then the named texts.
int smApplyActors(int stage, SdStage* s, SmReport* rep);
