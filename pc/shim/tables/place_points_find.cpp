// The place-point lists on the player's disc, each inside its stage's file:
// the pointer array is tried at every word, under every load address that
// puts its first entry on a record keyed by one of the stage's places.
#include "pc/place_points_find.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/mode.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "field/stage_story.h"
#include "pc/why_text.h"
#include "shared/le_bytes.h"

namespace {

enum { ENTRY = 8, POINT = 16, MAX_LISTS = 40, NAME_CAP = 24 };

// The stage's file in the stage tables, -1 when no row starts it.
int32_t stageFile(int32_t stage) {
    StageInitFn start = nullptr;
    for (const SdSetup* s = SD_SETUPS; s->name; s++)
        if (s->number == stage) start = s->start;
    for (const StageEntry* table : {FIELDSTG_stages, FIELDSTG_extraStages})
        for (const StageEntry* e = table; start && e->mode; e++)
            if (e->init == start) return e->file;
    return -1;
}

// The offset a console address names under a load address, when a record
// of `size` bytes fits there.
bool inFile(uint32_t ptr, uint32_t base, size_t size, size_t len, size_t* off) {
    if (ptr < base || ptr % 4) return false;
    *off = ptr - base;
    return *off <= len && len - *off >= size;
}

bool keyed(const StagePlaceList* l, const uint8_t* rec) {
    const int16_t place = (int16_t)leU16(rec);
    return place >= 0 && place < 32 && (l->places & (1u << place));
}

// The list read under one load address: 1, or 0 with the fault in why and
// as many rows in *rows as were read before it.
int readUnder(const StagePlaceList* l, const uint8_t* file, size_t len, size_t at, uint32_t base,
              std::vector<StagePlaceRow>* rows, char* why, size_t cap) {
    rows->clear();
    for (int e = 0; e < l->entries; e++) {
        size_t entry = 0;
        if (!inFile(leU32(file + at + 4 * (size_t)e), base, ENTRY, len, &entry))
            return whyRefuse(why, cap, "entry %d lies outside the file", e);
        if (!keyed(l, file + entry)) return whyRefuse(why, cap, "entry %d is keyed by no place of the stage", e);
        uint32_t next = leU32(file + entry + 4);
        for (int k = 0; k < l->perEntry; k++) {
            size_t point = 0;
            if (!inFile(next, base, POINT, len, &point))
                return whyRefuse(why, cap, "entry %d point %d lies outside the file", e, k);
            const uint8_t* p = file + point;
            const StagePlaceRow r = {(int16_t)leU16(file + entry), (int16_t)leU16(file + entry + 2),
                                     leU16(p), leU16(p + 2), leU16(p + 4), leU16(p + 6), leU16(p + 8), leU16(p + 10)};
            if (r.dir > 7) return whyRefuse(why, cap, "entry %d point %d faces %u, not 0 to 7", e, k, r.dir);
            rows->push_back(r);
            next = leU32(p + 12);
            if ((next == 0) != (k == l->perEntry - 1))
                return whyRefuse(why, cap, "entry %d has %s than %d points", e, next ? "more" : "fewer", l->perEntry);
        }
    }
    if (stagePlacePointsCheck(l->stage, rows->data(), rows->size() * sizeof(StagePlaceRow), why, cap) == 0) return 1;
    rows->push_back(StagePlaceRow{});  // read whole: further than any address that failed inside
    return 0;
}

int checkPointList(const DfTable* t, const uint8_t* file, size_t len, size_t at, char* why, size_t cap) {
    std::vector<StagePlaceRow> rows;
    int held = 0;
    return ppRowsAt(static_cast<const StagePlaceList*>(t->user), file, len, at, &rows, why, cap, &held) ? 1 : -held;
}

struct Found {
    int32_t stage;
    std::vector<StagePlaceRow> rows;
};
std::vector<Found> gFound;

}  // namespace

int ppRowsAt(const StagePlaceList* l, const uint8_t* file, size_t len, size_t at, std::vector<StagePlaceRow>* rows,
             char* why, size_t cap, int* held) {
    int near = 0;
    if (!held) held = &near;
    *held = 0;
    const size_t words = (size_t)l->entries + 1;
    if (at > len || (len - at) / 4 < words) return whyRefuse(why, cap, "the file ends inside the list");
    if (leU32(file + at + 4 * (size_t)l->entries) != 0)
        return whyRefuse(why, cap, "the list does not end after %d entries", l->entries);
    uint32_t lo = UINT32_MAX;
    for (int e = 0; e < l->entries; e++) {
        *held = 1 + e;
        const uint32_t w = leU32(file + at + 4 * (size_t)e);
        if (w == 0 || w % 4) return whyRefuse(why, cap, "entry pointer %d is 0x%x", e, w);
        if (w < lo) lo = w;
        for (int o = 0; o < e; o++)
            if (leU32(file + at + 4 * (size_t)o) == w) return whyRefuse(why, cap, "entries %d and %d are one", o, e);
    }
    *held = 1 + l->entries;
    // Every load address that puts entry 0 on a keyed record inside the file
    // is tried; the first under which the whole list holds is taken. A miss
    // names the fault of the address that read furthest.
    const uint32_t first = leU32(file + at);
    char fault[160] = "no load address puts entry 0 on a keyed record", tried[160];
    size_t furthest = 0;
    for (size_t off = 0; off + ENTRY <= len && off <= first; off += 4) {
        const uint32_t base = first - (uint32_t)off;
        if (base > lo || !keyed(l, file + off)) continue;
        if (readUnder(l, file, len, at, base, rows, tried, sizeof tried)) return 1;
        if (rows->size() + 1 > furthest) {
            furthest = rows->size() + 1;
            memcpy(fault, tried, sizeof fault);
        }
    }
    rows->clear();
    *held += (int)furthest;
    return whyRefuse(why, cap, "%s", fault);
}

const DfTable* ppTable(int32_t stage) {
    const StagePlaceList* l = stagePlaceList(stage);
    if (!l) return nullptr;
    static DfTable tables[MAX_LISTS];
    static char names[MAX_LISTS][NAME_CAP];
    static int count;
    for (int i = 0; i < count; i++)
        if (tables[i].user == l) return &tables[i];
    if (count == MAX_LISTS) return nullptr;
    snprintf(names[count], NAME_CAP, "WSTAG%d_placePoints", (int)stage);
    tables[count] = DfTable{names[count], 4, (uint32_t)l->entries + 1, 4, nullptr, 0, checkPointList, l, stageFile(stage),
                            "the stage's exits keep the places its setup gives them"};
    return &tables[count++];
}

void pcPlacePointsInit(const char* cacheDir) {
    gFound.clear();
    std::vector<const DfTable*> tables;
    for (int i = 0; i < STAGE_MODULES; i++)
        if (const StageCatalogRow* c = stageCatalogAt(i))
            if (const DfTable* t = ppTable(c->number)) tables.push_back(t);
    std::vector<DfFind> finds(tables.size());
    dfSearch(tables.data(), (int)tables.size(), cacheDir, finds.data());
    for (size_t i = 0; i < tables.size(); i++) {
        DfFind& f = finds[i];
        const StagePlaceList* l = static_cast<const StagePlaceList*>(tables[i]->user);
        Found found{l->stage, {}};
        char why[160];
        if (f.state == DF_FOUND &&
            !ppRowsAt(l, f.bytes.data(), f.bytes.size(), f.at, &found.rows, why, sizeof why)) {
            f.state = DF_MISSING;
            f.why = why;
        }
        if (f.state == DF_FOUND) gFound.push_back(found);
    }
    dfReport(tables.data(), (int)tables.size(), finds.data());
}

const StagePlaceRow* pcFoundPlacePoints(int32_t stage, size_t* size) {
    for (const Found& f : gFound)
        if (f.stage == stage) {
            *size = f.rows.size() * sizeof(StagePlaceRow);
            return f.rows.data();
        }
    *size = 0;
    return nullptr;
}
