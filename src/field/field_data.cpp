// The installed stage data: checked whole against the stage catalog and the
// known bounds of every setup value, then copied; each stage keeps an
// installed copy and the copy its lists run from.
#include "field/field_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/file.h"
#include "field/field_events.h"
#include "field/encounters.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "field/stage_story.h"
#include "pc/why_text.h"

namespace {

// Indexed by the FL_ list numbers, so the order here has to follow theirs; the names serve the
// failure messages.
const char* const kListNames[FIELD_LISTS] = {"stageObjects", "stageImages",   "stageActors",   "stageSlots",
                                             "stageSlots0",  "stageSlots1",   "stageEvents",   "stageBattles",
                                             "stageBattles0", "stageBattles1", "stageBattles2", "placePoints",
                                             "stageScripts"};

// Owns the stage copies. They are freed in fieldDataClear, which ends the life of each pointer
// handed out by fieldDataStage.
std::vector<FieldStageData*> gStages;
std::vector<int32_t> gFileEntries;
std::vector<uint8_t> gActorWidths;
// Each entry is a view into the gHubBytes vector of the same index, so it has to be set again
// whenever those bytes are reassigned.
FieldBlob gHub[FIELD_HUB_LISTS];
std::vector<uint8_t> gHubBytes[FIELD_HUB_LISTS];
const char* const kHubNames[FIELD_HUB_LISTS] = {"FIELDSTG_images", "FIELDSTG_actorList", "the hub's event list",
                                                "the hub's script words"};

// Relies on the battle list numbers lying next to each other from FL_BATTLES to FL_BATTLES2.
bool isBattleList(int list) { return list >= FL_BATTLES && list <= FL_BATTLES2; }

// Which lists a stage's setup may set, as its catalog row says.
bool listAllowed(const StageCatalogRow* c, int list) {
    // The plain battle list and the numbered ones exclude each other: altBattles 0 allows only
    // FL_BATTLES, 2 allows the first two numbered lists, and 3 allows all three. A value of 1
    // allows none of them.
    switch (list) {
        case FL_ACTORS: return c->hasActors;
        case FL_SLOTS: return c->hasSlots;
        case FL_SLOTS0:
        case FL_SLOTS1: return c->altSlots;
        case FL_BATTLES0:
        case FL_BATTLES1: return c->altBattles >= 2;
        case FL_BATTLES2: return c->altBattles >= 3;
        case FL_BATTLES: return c->altBattles == 0;
        default: return true;
    }
}

// Sorts the eight levels into needed, optional and forbidden by the catalog's level form, then
// checks each stored entry against its range. Returns 0 when the row fits and the result of
// whyFail otherwise.
int checkLevels(const FieldStageRow& r, const StageCatalogRow* c, char* why, size_t cap) {
    // Levels 2, 3, 5 and 6 have an empty range (0 to -1). No form needs or permits them, so any
    // value but FIELD_LEVEL_NONE is refused before the range is looked at.
    static const int lo[8] = {0, 1, 0, 0, 1, 0, 0, 1}, hi[8] = {6, 4, -1, -1, 5, -1, -1, 7};
    bool need[8] = {}, may[8] = {};
    switch (c->levelForm) {
        case STAGE_LEVELS_REGULAR: need[0] = need[7] = may[4] = true; break;
        case STAGE_LEVELS_ZERO: need[0] = true; break;
        case STAGE_LEVELS_NATIVE: need[0] = need[4] = true; break;
        default: break;
    }
    // Adds level 1 on top of whatever the level form asks for.
    if (c->secondWalk) need[1] = true;
    for (int l = 0; l < 8; l++) {
        int v = r.levels[l];
        if (v == FIELD_LEVEL_NONE) {
            if (need[l]) return whyFail(why, cap, "stage %d: map level %d is missing", r.stage, l);
            continue;
        }
        if (!need[l] && !may[l])
            return whyFail(why, cap, "stage %d: map level %d is not one it stores", r.stage, l);
        if (v < lo[l] || v > hi[l])
            return whyFail(why, cap, "stage %d: map level %d entry %d is outside %d to %d", r.stage, l, v,
                           lo[l], hi[l]);
    }
    return 0;
}

// Which lists the stages known in full have, in the order of stageKnownRow.
const int32_t kFullStages[] = {506, 376, 825, 780};
// Row i belongs to kFullStages[i], so both tables have to grow together and in the same order.
const uint8_t kFullLists[][FIELD_LISTS] = {
    // objects images actors slots s0 s1 events battles b0 b1 b2 points scripts: 1 must, 0 must not, 2 either
    {1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 2, 2},
    {1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 2, 2},
    {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 2, 2},
    {1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 2, 2},
};

// Holds the four stages of kFullStages to their known values; any other stage passes here with 0.
// The first difference found is the one reported.
int checkFullRow(const FieldStageRow& r, char* why, size_t cap) {
    const FieldStageRow* known = stageKnownRow(r.stage);
    for (size_t i = 0; known && i < sizeof kFullStages / sizeof kFullStages[0]; i++) {
        if (kFullStages[i] != r.stage) continue;
        const FieldStageRow& f = *known;
        const struct {
            const char* name;
            int32_t want, got;
        } cols[] = {{"text base", f.textBase, r.textBase},   {"background", f.mapFile, r.mapFile},
                    {"stage archive", f.archive, r.archive}, {"sheet entry", f.sheetIndex, r.sheetIndex},
                    {"image archive", f.imageFile, r.imageFile}, {"start x", f.startX, r.startX},
                    {"start y", f.startY, r.startY},         {"sound bank", f.soundBank, r.soundBank}};
        for (const auto& col : cols)
            if (col.want != col.got)
                return whyFail(why, cap, "stage %d: %s is %d, the stage's own is %d", r.stage, col.name,
                               col.got, col.want);
        for (int l = 0; l < 8; l++)
            if (f.levels[l] != r.levels[l])
                return whyFail(why, cap, "stage %d: map level %d entry %d, the stage's own is %d", r.stage, l,
                               r.levels[l], f.levels[l]);
        for (int l = 0; l < FIELD_LISTS; l++) {
            uint8_t need = kFullLists[i][l];
            if (need == 2) continue;
            // Only the presence of a list is compared, not its contents: a nonzero size has to go
            // with a 1 in the table, and an empty list with a 0.
            if ((r.lists[l].size != 0) != (need == 1))
                return whyFail(why, cap, "stage %d: %s %s", r.stage, kListNames[l],
                               need ? "is missing" : "is not one the stage has");
        }
    }
    return 0;
}

// Checks one row without changing anything and stops at the first failure. The catalog row comes
// first because the level and list checks read it.
int checkRow(const FieldStageRow& r, char* why, size_t cap) {
    const StageCatalogRow* c = stageCatalog(r.stage);
    if (!c) return whyFail(why, cap, "stage %d: no such stage module", r.stage);
    // The accepted values are 197, 204, 211 and so on up to 260. For example 211 passes as 197 + 7
    // * 2, while 210 leaves a remainder and fails.
    if (r.textBase < 197 || r.textBase > 197 + 7 * 9 || (r.textBase - 197) % 7)
        return whyFail(why, cap, "stage %d: text base %d is not 197 + 7k", r.stage, r.textBase);
    // These two stages have to carry background 0; for every other stage 0 is out of range.
    bool noMap = r.stage == 415 || r.stage == 815;
    if (noMap ? r.mapFile != 0 : (r.mapFile < 406 || r.mapFile > 1926))
        return whyFail(why, cap, "stage %d: background %d is outside %s", r.stage, r.mapFile,
                       noMap ? "its none (0)" : "406 to 1926");
    if (r.archive < 407 || r.archive > 2379)
        return whyFail(why, cap, "stage %d: stage archive %d is outside 407 to 2379", r.stage, r.archive);
    if (r.sheetIndex != 0 && r.sheetIndex != 1 && r.sheetIndex != 3 && r.sheetIndex != 4)
        return whyFail(why, cap, "stage %d: sheet entry %d is not 0, 1, 3 or 4", r.stage, r.sheetIndex);
    if (r.imageFile < 706 || r.imageFile > 2378)
        return whyFail(why, cap, "stage %d: image archive %d is outside 706 to 2378", r.stage, r.imageFile);
    if (r.startX < 89 || r.startX > 1425 || r.startY < 123 || r.startY > 1283)
        return whyFail(why, cap, "stage %d: start (%d, %d) is outside x 89 to 1425, y 123 to 1283", r.stage,
                       r.startX, r.startY);
    // These two stages accept sound bank 31 and nothing else.
    bool bank31 = r.stage == 295 || r.stage == 296;
    if (bank31 ? r.soundBank != 31 : (r.soundBank < 4 || r.soundBank > 68))
        return whyFail(why, cap, "stage %d: sound bank %d is outside %s", r.stage, r.soundBank,
                       bank31 ? "its own 31" : "4 to 68");
    if (checkLevels(r, c, why, cap)) return -1;
    for (int l = 0; l < FIELD_LISTS; l++) {
        // copyStage copies from data whenever size is nonzero, so a size without data has to be
        // stopped here. A list of size 0 counts as absent.
        if (r.lists[l].size && !r.lists[l].data)
            return whyFail(why, cap, "stage %d: %s has a size but no data", r.stage, kListNames[l]);
        if (r.lists[l].size && !listAllowed(c, l))
            return whyFail(why, cap, "stage %d: %s is not one the stage has", r.stage, kListNames[l]);
    }
    if (r.lists[FL_PLACE_POINTS].size &&
        stagePlacePointsCheck(r.stage, r.lists[FL_PLACE_POINTS].data, r.lists[FL_PLACE_POINTS].size, why, cap))
        return -1;
    return checkFullRow(r, why, cap);
}

// The list buffers come from malloc and the stage from new, so each is released its own way. Lists
// the stage lacks are null, which free accepts.
void freeStage(FieldStageData* s) {
    for (int l = 0; l < FIELD_LISTS; l++) {
        free(s->pristine[l]);
        free(s->working[l]);
    }
    delete s;
}

// An event whose script lies in the installed script words runs from the
// stage's own copy of them (both event copies point at it); any other
// script is the program's own and stays where it is.
void relocateScripts(const FieldStageRow& r, FieldStageData* s) {
    // Addresses are compared as integers because a script may point outside the installed words,
    // where comparing pointers has no defined order.
    const uintptr_t from = reinterpret_cast<uintptr_t>(r.lists[FL_SCRIPTS].data);
    const size_t size = r.lists[FL_SCRIPTS].size;
    if (!size || !s->working[FL_EVENTS]) return;
    const size_t count = s->sizes[FL_EVENTS] / sizeof(FieldEvent);
    // The pristine events get the same pointers as the working ones, so fieldDataRestoreLists can
    // copy them back without relocating again.
    for (void* list : {s->pristine[FL_EVENTS], s->working[FL_EVENTS]}) {
        FieldEvent* events = static_cast<FieldEvent*>(list);
        for (size_t i = 0; i < count; i++) {
            const uintptr_t at = reinterpret_cast<uintptr_t>(events[i].script);
            // Null scripts and scripts outside the given words are left alone. A script 64 bytes
            // into the given words ends up 64 bytes into the stage's working copy.
            if (at < from || at >= from + size) continue;
            events[i].script = reinterpret_cast<const int16_t*>(static_cast<uint8_t*>(s->working[FL_SCRIPTS]) + (at - from));
        }
    }
}

// The hub's events: a whole number of records ended by id -1, each script
// null or inside the scripts given with them.
int checkHubEvents(const FieldData* data, char* why, size_t cap) {
    const FieldBlob& e = data->hubEvents;
    if (!e.size) return 0;
    const size_t n = e.size / sizeof(FieldEvent);
    const FieldEvent* events = static_cast<const FieldEvent*>(e.data);
    // The remainder test has to come first: a blob shorter than one record gives n = 0, and
    // events[n - 1] would then read before the list.
    if (e.size % sizeof(FieldEvent) || events[n - 1].id != -1)
        return whyFail(why, cap, "hub stage: the hub's event list does not end with id -1");
    const uintptr_t from = reinterpret_cast<uintptr_t>(data->hubScripts.data);
    for (size_t i = 0; i + 1 < n; i++) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(events[i].script);
        // With no script words given the allowed range is empty, so any event with a script fails.
        if (events[i].script && (at < from || at >= from + data->hubScripts.size))
            return whyFail(why, cap, "hub stage: event %d's script lies outside the hub's script words", events[i].id);
    }
    return 0;
}

// Builds a stage that shares no list memory with the caller's row: each list gets a pristine copy
// and a working copy, and the row's blobs are turned to the working ones. The row must have passed
// checkRow.
FieldStageData* copyStage(const FieldStageRow& r) {
    FieldStageData* s = new FieldStageData();
    s->row = r;
    for (int l = 0; l < FIELD_LISTS; l++) {
        size_t size = r.lists[l].size;
        // Drops the caller's pointer first, so that a skipped empty list ends as null with size 0.
        s->row.lists[l] = FieldBlob{nullptr, 0};
        if (!size) continue;
        // A battle list is searched over its first 30 sets: past the
        // installed ones the search meets sets of an id no place has.
        size_t room = size;
        // With 3 sets installed the buffer still has room for 30, and the 27 behind them get id -1
        // below.
        if (isBattleList(l) && room < FIELD_BATTLE_SEARCH * sizeof(FieldBattles))
            room = FIELD_BATTLE_SEARCH * sizeof(FieldBattles);
        s->pristine[l] = malloc(room);
        s->working[l] = malloc(room);
        memset(s->pristine[l], 0, room);
        memcpy(s->pristine[l], r.lists[l].data, size);
        if (isBattleList(l))
            for (size_t at = size / sizeof(FieldBattles); at < room / sizeof(FieldBattles); at++)
                static_cast<FieldBattles*>(s->pristine[l])[at].id = -1;
        memcpy(s->working[l], s->pristine[l], room);
        // Two sizes are kept: the installed one, which the row and the bounds lookups report, and
        // the allocated one, which a restore copies so that the filler sets come back too.
        s->sizes[l] = size;
        s->allocated[l] = room;
        s->row.lists[l] = FieldBlob{s->working[l], size};
    }
    // Has to wait until the loop is done, since it needs both the copied events and the address of
    // the copied script words.
    relocateScripts(r, s);
    return s;
}

}  // namespace

// Drops everything installed, encounters included. Pointers from the fieldData getters are dead
// afterwards.
void fieldDataClear() {
    fieldEncountersClear();
    for (FieldStageData* s : gStages) freeStage(s);
    gStages.clear();
    gFileEntries.clear();
    gActorWidths.clear();
    for (int i = 0; i < FIELD_HUB_LISTS; i++) {
        gHubBytes[i].clear();
        gHub[i] = FieldBlob{nullptr, 0};
    }
}

// Runs every check before touching the installed data, so a refused install leaves the earlier one
// in place. The given data must not point into the current installation, because that is cleared
// before the copying starts.
int fieldDataInstall(const FieldData* data, char* why, size_t cap) {
    if (!data) return whyFail(why, cap, "no field data");
    if (data->stageCount < 0 || (data->stageCount && !data->stages))
        return whyFail(why, cap, "field data: %d stage rows without rows", data->stageCount);
    for (int32_t i = 0; i < data->stageCount; i++) {
        if (checkRow(data->stages[i], why, cap)) return -1;
        // Compares with the rows before this one, so the message comes from the second row of a
        // pair with the same stage number.
        for (int32_t j = 0; j < i; j++)
            if (data->stages[j].stage == data->stages[i].stage)
                return whyFail(why, cap, "stage %d: installed twice", data->stages[i].stage);
    }
    if (data->fileEntries)
        for (int k = 0; k < FIELD_ACTOR_KINDS; k++) {
            // The file number is in the upper 16 bits: 0x01960002 names file 0x196, which is 406.
            // An entry of 0 is accepted as it is.
            int32_t file = data->fileEntries[k] >> 16;
            if (data->fileEntries[k] && (file <= 0 || file >= FILE_COUNT))
                return whyFail(why, cap, "actor kind %d: animation entry 0x%08X names no disc file", k,
                               (unsigned)data->fileEntries[k]);
        }
    // The order has to match kHubNames and the FIELD_HUB_ indices, since the loops below use one
    // index for all of them.
    const FieldBlob* hub[FIELD_HUB_LISTS] = {&data->hubImages, &data->hubActors, &data->hubEvents, &data->hubScripts};
    for (int i = 0; i < FIELD_HUB_LISTS; i++)
        if (hub[i]->size && !hub[i]->data) return whyFail(why, cap, "hub stage: %s has a size but no data", kHubNames[i]);
    if (checkHubEvents(data, why, cap)) return -1;
    if (fieldEncountersCheck(data->encounters, data->encounterCount, data->enemies, data->enemyCount, why, cap))
        return -1;
    fieldDataClear();
    fieldEncountersInstall(data->encounters, data->encounterCount, data->enemies, data->enemyCount);
    for (int32_t i = 0; i < data->stageCount; i++) gStages.push_back(copyStage(data->stages[i]));
    if (data->fileEntries) gFileEntries.assign(data->fileEntries, data->fileEntries + FIELD_ACTOR_KINDS);
    if (data->actorWidths) gActorWidths.assign(data->actorWidths, data->actorWidths + FIELD_ACTOR_WIDTHS);
    for (int i = 0; i < FIELD_HUB_LISTS; i++) {
        const uint8_t* bytes = static_cast<const uint8_t*>(hub[i]->data);
        if (hub[i]->size) gHubBytes[i].assign(bytes, bytes + hub[i]->size);
        // An empty list is published as a null pointer with size 0.
        gHub[i] = FieldBlob{gHubBytes[i].empty() ? nullptr : gHubBytes[i].data(), gHubBytes[i].size()};
    }
    // The hub's events run from the installed copy of their scripts.
    FieldEvent* events = static_cast<FieldEvent*>(const_cast<void*>(gHub[FIELD_HUB_EVENTS].data));
    const uint8_t* scriptsFrom = static_cast<const uint8_t*>(data->hubScripts.data);
    for (size_t i = 0; events && i < gHub[FIELD_HUB_EVENTS].size / sizeof(FieldEvent); i++)
        if (events[i].script)
            events[i].script = reinterpret_cast<const int16_t*>(
                gHubBytes[FIELD_HUB_SCRIPTS].data() + (reinterpret_cast<const uint8_t*>(events[i].script) - scriptsFrom));
    return 0;
}

// Runs the same row check as an install but stores nothing; row must not be null.
int fieldDataCheckRow(const FieldStageRow* row, char* why, size_t cap) { return checkRow(*row, why, cap); }

// Returns null for a stage that is not installed. The pointer holds until the next successful
// install or clear.
const FieldStageData* fieldDataStage(int32_t stage) {
    for (FieldStageData* s : gStages)
        if (s->row.stage == stage) return s;
    return nullptr;
}

// Undoes whatever was changed in the working lists by copying the pristine ones over them in
// place, so pointers into the working lists stay valid. A stage that is not installed is ignored.
void fieldDataRestoreLists(int32_t stage) {
    for (FieldStageData* s : gStages)
        if (s->row.stage == stage)
            for (int l = 0; l < FIELD_LISTS; l++)
                if (s->working[l]) memcpy(s->working[l], s->pristine[l], s->allocated[l]);
}

const int32_t* fieldDataFileEntries() { return gFileEntries.empty() ? nullptr : gFileEntries.data(); }
const uint8_t* fieldDataActorWidths() { return gActorWidths.empty() ? nullptr : gActorWidths.data(); }
const FieldBlob* fieldDataHubList(int which) { return which >= 0 && which < FIELD_HUB_LISTS ? &gHub[which] : nullptr; }

// Counts the bytes from p to the end of the installed list it lies in: 40 bytes into a 100 byte
// list gives 60. Only the stages' working copies are searched, so pristine copies, hub lists and
// battle filler sets give 0.
size_t fieldDataBytesAt(const void* p) {
    const uint8_t* at = static_cast<const uint8_t*>(p);
    for (FieldStageData* s : gStages)
        for (int l = 0; l < FIELD_LISTS; l++) {
            const uint8_t* begin = static_cast<const uint8_t*>(s->working[l]);
            if (begin && at >= begin && at < begin + s->sizes[l]) return (size_t)(begin + s->sizes[l] - at);
        }
    return 0;
}

// SIZE_MAX stands for a pointer outside the installed stage lists, meaning no known limit.
// Otherwise whole records are counted, so 60 bytes left with 16 byte records gives 3. recordSize
// must not be 0.
size_t fieldDataRecordsAt(const void* p, size_t recordSize) {
    const size_t bytes = fieldDataBytesAt(p);
    return bytes ? bytes / recordSize : SIZE_MAX;
}

