// The place points of the underground and of four west-sector stages: the
// exits of such a stage lead on by the way the player came in, the key that
// the exit taken last stored in the game state. The points are installed
// stage data, checked against each stage's counts and telling rows.
#include "engine/game_state.h"
#include "field/field_data.h"
#include "field/field_mode.h"
#include "field/stage_story.h"
#include "pc/why_text.h"

namespace {

// Checks and applies tables that say where a stage's exits lead, chosen by the place and argument
// the player came from. The table below gives each stage its number of entries, the points per
// entry and a bit mask of the places that may be keys. The check compares installed data with
// these counts, with the mask and with a few rows known in full. The copy finds the entry for the
// key in the game state and writes its points over the exits in the stage's slots.
const StagePlaceList kLists[] = {
    {885, 62, 2, 0x71FC3FEEu}, {965, 1, 3, 0x00000008u},  {860, 5, 1, 0x00010843u},  {966, 6, 2, 0x0000003Cu},
    {870, 32, 2, 0x48007F7Eu}, {960, 3, 2, 0x0000002Cu},  {967, 3, 1, 0x00000038u},  {962, 1, 2, 0x00000004u},
    {970, 15, 1, 0x0000007Eu}, {865, 44, 2, 0x77FFBFFEu}, {875, 25, 1, 0x7A397274u}, {964, 9, 2, 0x0000003Cu},
    {845, 9, 2, 0x0001C873u},  {974, 35, 3, 0x0000007Eu}, {855, 9, 2, 0x0008AA2Bu},  {840, 11, 2, 0x0009E279u},
    {961, 1, 3, 0x00000002u},  {880, 42, 1, 0x7FFFF092u}, {890, 47, 3, 0x7A197F7Eu}, {968, 5, 2, 0x0000003Au},
    {971, 10, 1, 0x00000062u}, {835, 13, 2, 0x000EE3B9u}, {830, 3, 3, 0x00001005u},  {969, 4, 2, 0x0000005Cu},
    {972, 34, 2, 0x0000007Eu}, {895, 42, 3, 0x72F93FFEu}, {850, 7, 3, 0x00004813u},  {825, 9, 2, 0x00061987u},
    {963, 2, 2, 0x00000012u},  {973, 29, 3, 0x0000007Eu}, {641, 9, 4, 0x00000003u},  {636, 9, 4, 0x00000003u},
    {635, 9, 4, 0x00000003u},  {640, 9, 4, 0x00000003u},
};

// Rows a list must hold as they stand: the entry of a key, point by point.
struct TellingRow {
    // The key is held apart from the points so that the entry can be looked up before its points
    // are compared.
    int16_t stage, keyPlace, keyPlaceArg;
    // Four is the largest number of points per entry in kLists. Shorter entries leave the rest
    // zero, and the check reads no further than the stage's own count.
    StagePlaceRow points[4];
};
const TellingRow kTelling[] = {
    {885, 1, 1, {{1, 1, 744, 1, 1, 176, 360, 5}, {1, 1, 749, 1, 2, 928, 128, 1}}},
    {885, 3, 2, {{3, 2, 749, 3, 2, 224, 192, 5}, {3, 2, 745, 3, 1, 576, 240, 1}}},
    {885, 30, 1, {{30, 1, 749, 30, 1, 224, 192, 5}, {30, 1, 747, 30, 1, 576, 160, 1}}},
    {641, 1, 1, {{1, 1, 704, 0, 0, 256, 632, 5}, {1, 1, 705, 1, 2, 272, 264, 7}, {1, 1, 705, 1, 3, 832, 240, 1},
                 {1, 1, 705, 1, 1, 872, 748, 3}}},
};

bool samePoint(const StagePlaceRow& a, const StagePlaceRow& b) {
    return a.keyPlace == b.keyPlace && a.keyPlaceArg == b.keyPlaceArg && a.arg == b.arg && a.place == b.place &&
           a.placeArg == b.placeArg && a.x == b.x && a.y == b.y && a.dir == b.dir;
}

}  // namespace

// Null marks a stage that has no place points; both the check and the copy rely on this.
const StagePlaceList* stagePlaceList(int32_t stage) {
    for (const StagePlaceList& l : kLists)
        if (l.stage == stage) return &l;
    return nullptr;
}

// Returns 0 when the data fits, and otherwise the result of whyFail with the first mismatch
// written to the buffer. The checks build on each other: the size comes first because the later
// loops read rows without testing bounds again.
int stagePlacePointsCheck(int32_t stage, const void* data, size_t size, char* why, size_t cap) {
    const StagePlaceList* l = stagePlaceList(stage);
    if (!l) return whyFail(why, cap, "stage %d: placePoints is not one the stage has", stage);
    // Stage 885 has 62 entries of 2 points, so 124 rows; both a shorter and a longer blob are
    // refused.
    const size_t rows = (size_t)l->entries * (size_t)l->perEntry;
    if (size != rows * sizeof(StagePlaceRow))
        return whyFail(why, cap, "stage %d: placePoints holds %zu bytes, not %d entries of %d points", stage,
                       size, l->entries, l->perEntry);
    const StagePlaceRow* p = static_cast<const StagePlaceRow*>(data);
    uint32_t seen = 0;
    for (int32_t e = 0; e < l->entries; e++) {
        const StagePlaceRow* entry = p + (size_t)e * l->perEntry;
        const int32_t key = entry[0].keyPlace;
        // The range is tested before the shift, which isn't defined for a key outside 0 to 31. The
        // mask 0x3C of stage 966, for example, allows places 2, 3, 4 and 5.
        if (key < 0 || key > 31 || !(l->places & (1u << key)))
            return whyFail(
                why, cap, "stage %d: placePoints entry %d is keyed by place %d, not one of its places", stage, e, key);
        // The copy reads the key from the first point of an entry alone, so the others must carry
        // the same one.
        for (int32_t k = 1; k < l->perEntry; k++)
            if (entry[k].keyPlace != entry[0].keyPlace || entry[k].keyPlaceArg != entry[0].keyPlaceArg)
                return whyFail(why, cap, "stage %d: placePoints entry %d has points of two keys", stage, e);
        // The copy takes the first entry that matches, so a second with the same key could not be
        // reached. A place may still come back with another argument.
        for (int32_t o = 0; o < e; o++)
            if (p[(size_t)o * l->perEntry].keyPlace == key && p[(size_t)o * l->perEntry].keyPlaceArg == entry[0].keyPlaceArg)
                return whyFail(why, cap, "stage %d: placePoints keys %d/%d twice", stage, key,
                               entry[0].keyPlaceArg);
        seen |= 1u << key;
    }
    // Keys outside the mask were refused above, so a difference here can only be a place without
    // an entry.
    if (seen != l->places) return whyFail(why, cap, "stage %d: placePoints lacks one of its places", stage);
    // Data can have the right shape and still belong elsewhere; these rows must match point by
    // point. A stage without telling rows passes this loop untouched.
    for (const TellingRow& t : kTelling) {
        if (t.stage != stage) continue;
        bool found = false;
        for (int32_t e = 0; e < l->entries && !found; e++) {
            const StagePlaceRow* entry = p + (size_t)e * l->perEntry;
            if (entry[0].keyPlace != t.keyPlace || entry[0].keyPlaceArg != t.keyPlaceArg) continue;
            found = true;
            for (int32_t k = 0; k < l->perEntry; k++)
                if (!samePoint(entry[k], t.points[k]))
                    return whyFail(why, cap,
                                   "stage %d: placePoints entry %d/%d point %d differs from the stage's own",
                                   stage, t.keyPlace, t.keyPlaceArg, k);
        }
        if (!found)
            return whyFail(why, cap, "stage %d: placePoints lacks its entry %d/%d", stage, t.keyPlace,
                           t.keyPlaceArg);
    }
    return 0;
}

// Returns the number of slots written, or 0 if the key has no entry, in which case the slots keep
// their values. Point k goes to slot k, so the exits must come first among the slots, in the order
// of the points.
int32_t copyPlacePoints(StageSlot* slots, const StagePlaceRow* rows, int32_t rowCount, int32_t perEntry, int32_t place,
                        int32_t placeArg) {
    if (!slots || !rows || perEntry <= 0) return 0;
    const size_t slotBound = fieldDataRecordsAt(slots, sizeof(StageSlot));
    // Steps by whole entries; rows left over at the end that don't fill one are ignored.
    for (int32_t e = 0; e + perEntry <= rowCount; e += perEntry) {
        // The key is narrowed to 16 bits, the width it is compared at in the telling rows' own
        // key.
        if (rows[e].keyPlace != (int16_t)place || rows[e].keyPlaceArg != (int16_t)placeArg) continue;
        int32_t copied = 0;
        // Stops at whichever comes first: the end of the entry, the end of the slot data or a slot
        // of type 0, which ends the list. The type itself is not changed.
        for (int32_t k = 0; k < perEntry && (size_t)k < slotBound && slots[k].type != 0; k++, copied++) {
            const StagePlaceRow& r = rows[e + k];
            slots[k].arg = r.arg;
            slots[k].x = r.x;
            slots[k].y = r.y;
            slots[k].dir = r.dir;
            slots[k].place = r.place;
            slots[k].placeArg = r.placeArg;
        }
        return copied;
    }
    return 0;
}

// The slots must already be set in the field state, and the game state must still hold the place
// the player came from. A stage with no list or no installed data is left alone, and so is one
// whose blob is empty.
void stageCopyPlacePoints(int32_t stage) {
    const StagePlaceList* l = stagePlaceList(stage);
    const FieldStageData* d = fieldDataStage(stage);
    if (!l || !d) return;
    const FieldBlob& b = d->row.lists[FL_PLACE_POINTS];
    copyPlacePoints(FIELDSTG_state.slots, static_cast<const StagePlaceRow*>(b.data),
                    (int32_t)(b.size / sizeof(StagePlaceRow)), l->perEntry, GAME.place, GAME.placeArg);
}
