// Finds the card packs' candidate table on the player's disc through the table
// finder, inside the card shop's overlay when its price list pins it. Only the
// first pack's rows are known; a place is taken only when it begins with them
// and every one of its 3360 values is a card a pack may hold.
#include "pc/pack_slots.h"

#include <cstdio>
#include <cstring>

#include "cardgame/card_shop.h"
#include "pc/card_shop_find.h"
#include "pc/disc_finder.h"
#include "pc/pfs.h"
#include "shared/le_bytes.h"

namespace {

enum { FIRST_PACK_ROWS = 6, FIRST_PACK_VALUES = FIRST_PACK_ROWS * PACK_SLOT_CANDIDATES };
enum { CARD_LOW = 2, CARD_HIGH = 314 };
// Cards no pack holds.
const int32_t kNever[] = {7, 13, 19, 25, 31, 32, 33, 34, 35, 69, 112, 155, 198, 241};

void readTable(const uint8_t* p, PackSlotTable* out) {
    for (int r = 0; r < PACK_SLOT_ROWS; r++)
        for (int c = 0; c < PACK_SLOT_CANDIDATES; c++, p += 4) out->rows[r][c] = (int32_t)leU32(p);
}

int slotCheckPlace(const DfTable*, const uint8_t* file, size_t, size_t at, char* why, size_t cap) {
    static PackSlotTable t;
    readTable(file + at, &t);
    return packSlotsCheck(&t, why, cap);
}

// The first pack's rows, as the finder's telling values.
const DfTable* packTable() {
    static DfTell tells[FIRST_PACK_VALUES];
    static DfTable table = {"STCRDSHP_slotCards", PACK_SLOT_CANDIDATES * 4, PACK_SLOT_ROWS, 1, tells,
                            FIRST_PACK_VALUES, slotCheckPlace, nullptr, -1,
                            "every pack draws from the first pack's slots"};
    for (int i = 0; i < FIRST_PACK_VALUES; i++)
        tells[i] = {i / PACK_SLOT_CANDIDATES, (uint16_t)(i % PACK_SLOT_CANDIDATES * 4), 4,
                    (uint32_t)STCRDSHP_slotCards[i / PACK_SLOT_CANDIDATES][i % PACK_SLOT_CANDIDATES]};
    return &table;
}

}  // namespace

int packSlotsCheck(const PackSlotTable* t, char* why, size_t cap) {
    for (int r = 0; r < FIRST_PACK_ROWS; r++)
        if (memcmp(t->rows[r], STCRDSHP_slotCards[r], sizeof t->rows[r]) != 0) {
            if (why && cap) snprintf(why, cap, "row %d is not the first pack's", r);
            return 0;
        }
    for (int r = 0; r < PACK_SLOT_ROWS; r++)
        for (int32_t v : t->rows[r]) {
            bool never = false;
            for (int32_t c : kNever) never = never || v == c;
            if (v < CARD_LOW || v > CARD_HIGH || never) {
                if (why && cap) snprintf(why, cap, "row %d holds card %d, which no pack holds", r, v);
                return 0;
            }
        }
    return 1;
}

int packSlotsScan(const uint8_t* bytes, size_t len, PackSlotTable* out) {
    if (!bytes || !out) return 0;
    const std::vector<size_t> at = dfScan(packTable(), bytes, len, nullptr);
    if (at.size() != 1) return 0;
    readTable(bytes + at[0], out);
    return 1;
}

int pcPackSlotsInit(const char* cacheDir) {
    if (!pfsDiscIsOpen()) return 0;
    // The candidates and the pack table lie in the card shop's overlay; the
    // search stays inside it once the price list has pinned it.
    const int32_t overlay = pcCardShopOverlayFind(cacheDir);
    DfTable pinned[2] = {*packTable(), *csPacksTable()};
    for (DfTable& t : pinned) t.inFile = overlay;
    const DfTable* tables[2] = {&pinned[0], &pinned[1]};
    DfFind finds[2];
    dfSearch(tables, 2, cacheDir, finds);
    dfReport(tables, 2, finds);
    // The pack table holds nothing the shop lacks (its items and slot rows are
    // the shop's own); its place confirms the overlay.
    const DfFind& f = finds[0];
    if (f.state != DF_FOUND) {
        // Named in the start's summary; every pack draws from the first pack's slots.
        STCRDSHP_clearPackSlots();
        return 0;
    }
    static PackSlotTable rows;
    readTable(f.bytes.data() + f.at, &rows);
    STCRDSHP_installPackSlots(rows.rows + FIRST_PACK_ROWS, FIRST_PACK_ROWS, (int)PACK_SLOT_ROWS - (int)FIRST_PACK_ROWS);
    return 1;
}
