// The card shop's overlay on the player's disc: the price list, given whole,
// pins the file, and the pack table is known by the packs' items and the rule
// that pack p's six slots point at the candidate rows 6p to 6p + 5.
#include "pc/card_shop_find.h"

#include <cstdio>

#include "cardgame/card_shop.h"
#include "pc/why_text.h"
#include "shared/le_bytes.h"

namespace {

enum { PRICE_ROWS = CRDSHP_PRICES + 1, PACK_ROWS = CRDSHP_PACKS + 1, PACK_ROW = 4 + 4 * CRDSHP_PACK_SLOTS };
enum { CANDIDATE_ROW = 4 * CRDSHP_CANDIDATES };

// Pointers are console addresses: only their distances are known, so every
// slot is measured from pack 0's first.
int checkPackSlots(const DfTable*, const uint8_t* file, size_t, size_t at, char* why, size_t cap) {
    const uint32_t first = leU32(file + at + 4);
    if (first == 0 || first % 4 != 0) return whyRefuse(why, cap, "pack 0's first slot points at 0x%x", first);
    for (int p = 0; p < CRDSHP_PACKS; p++)
        for (int s = 0; s < CRDSHP_PACK_SLOTS; s++) {
            const uint32_t v = leU32(file + at + (size_t)p * PACK_ROW + 4 + 4 * (size_t)s);
            const int row = CRDSHP_PACK_SLOTS * p + s;
            if (v != first + (uint32_t)(CANDIDATE_ROW * row))
                return whyRefuse(why, cap, "pack %d's slot %d points at 0x%x, not at candidate row %d (0x%x)", p, s,
                                  v, row, first + (uint32_t)(CANDIDATE_ROW * row));
        }
    return 1;
}

}  // namespace

// Every card and price, and the end row's card 0; taken from the shop's own
// rows before any mod patches them.
const DfTable* csPricesTable() {
    static DfTell tells[2 * CRDSHP_PRICES + 1];
    static DfTable t = {"STCRDSHP_prices", 4, PRICE_ROWS, 2, tells, 0, nullptr, nullptr, -1,
                        "the card shop's other tables are looked for in every file"};
    if (t.tellCount == 0) {
        int n = 0;
        for (int r = 0; r < CRDSHP_PRICES; r++) {
            tells[n++] = {r, 0, 2, (uint16_t)STCRDSHP_prices[r].card};
            tells[n++] = {r, 2, 2, (uint16_t)STCRDSHP_prices[r].price};
        }
        tells[n++] = {CRDSHP_PRICES, 0, 2, 0};
        t.tellCount = n;
    }
    return &t;
}

// Each pack's item, and the end row's item 0.
const DfTable* csPacksTable() {
    static DfTell tells[PACK_ROWS];
    static DfTable t = {"STCRDSHP_packs", PACK_ROW, PACK_ROWS, 4, tells, PACK_ROWS, checkPackSlots, nullptr, -1,
                        nullptr};
    for (int p = 0; p < PACK_ROWS; p++) tells[p] = {p, 0, 4, (uint32_t)STCRDSHP_packs[p].item};
    return &t;
}

int32_t pcCardShopOverlayFind(const char* cacheDir) {
    const DfTable* prices = csPricesTable();
    DfFind f;
    dfSearch(&prices, 1, cacheDir, &f);
    dfReport(&prices, 1, &f);
    return f.state == DF_FOUND ? dfFileNumber(f.file) : -1;
}
