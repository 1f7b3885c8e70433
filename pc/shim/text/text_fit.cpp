/*
 * Works out how menu text is made to fit: the width a window gets, the scale of its text, the
 * shift of a neighbouring column and the width of a title frame. The numeric helpers keep no
 * state; the title width feeds the sheet builder, which asks the tile helper where the middle
 * pieces go. The builder finishes its checks before it writes, so a return of 0 leaves the output
 * as it was. The item part needs its guard installed before the guarded function is called.
 */
#include "pc/text_fit.h"

#include "engine/items.h"
#include "pc/ext_tables.h"
#include "shared/le_bytes.h"

#include <cstring>

// Each row is screen, window x, budget, and whether a positive grid override may replace that
// budget.
const TfRule tfRules[TF_RULES] = {
    {1, 55, 105, 1},  {1, 186, 105, 0}, {2, 56, 105, 1},  {2, 187, 105, 0}, {3, 160, 100, 0}, {4, 178, 108, 0},
    {4, 192, 108, 0}, {5, 163, 105, 0}, {6, 28, 110, 0},  {7, 167, 110, 0}, {7, 29, 118, 0},  {8, 29, 118, 0},
};

namespace {

int32_t (*realGetCategory)(int32_t id);

enum { kPartBytes = 14, kFrameIdScan = 257, kPieceBytes = 6 };




}  // namespace

int tfBudget(int screen, int x, int gridOverride) {
    for (const TfRule& r : tfRules)
        if (r.screen == screen && r.x == x) return gridOverride > 0 && r.grid ? gridOverride : r.budget;
    return 0;
}

// Width 140 on budget 105 gives three quarters of full scale. The division truncates, so the scale
// is not rounded up past the budget; below half the floor takes over.
int tfScale(int width, int budget) {
    if (budget <= 0 || width <= 0 || width <= budget) return TF_FULL_SCALE;
    int s = budget * TF_FULL_SCALE / width;
    return s < TF_FULL_SCALE / 2 ? TF_FULL_SCALE / 2 : s;
}

// Width 100 gives 0, 101 gives 5, and from 106 on the shift stays at 10.
int tfEquipShift(int nameWidth) {
    if (nameWidth <= 100) return 0;
    int s = nameWidth - 96;
    return s > 10 ? 10 : s;
}

int tfTitleFrameW(int textWidth) {
    int w = textWidth + 18;
    return w < 136 ? 136 : w > 188 ? 188 : w;
}

// With w 148, caps of 16 and a middle of 32 the span is 116: tiles start at 16, 48, 80 and 112,
// then the last is pulled back to 100, overlapping its neighbour instead of running under the
// right cap.
int tfFrameTiles(int w, int capW, int midW, int* xs, int max) {
    int span = w - 2 * capW;
    if (midW <= 0 || midW > span) return 0;
    int n = 0;
    for (int off = 0; off < span && n < max; off += midW) xs[n++] = capW + off;
    if (n > 0) xs[n - 1] = capW + span - midW;
    return n;
}

size_t fitWideSheet(const uint8_t* sheet, size_t len, int frame, int want, uint8_t* out) {
    if (!sheet || len < 12) return 0;
    int32_t parts = leS32(sheet), ids = leS32(sheet + 4);
    if (parts < 0 || ids < 0 || static_cast<size_t>(ids) >= len) return 0;
    int index = -1;
    for (int k = 0; k < kFrameIdScan && static_cast<size_t>(ids + k) < len && index < 0; k++)
        if (sheet[ids + k] == frame) index = k;
    if (index < 0 || 8 + 4 * static_cast<size_t>(index) + 4 > len) return 0;
    int32_t rec = leS32(sheet + 8 + 4 * index);
    if (rec < 0 || static_cast<size_t>(rec) + 6 > len) return 0;
    int pieces = leS16(sheet + rec);
    if (pieces < 3 || pieces > 6 || static_cast<size_t>(rec) + 6 + kPieceBytes * pieces > len) return 0;
    const uint8_t* piece = sheet + rec + 6;
    // The outermost pieces by x are the caps; the pieces between them must share one part, since a
    // single middle part is repeated.
    int left = 0, right = 0;
    for (int i = 1; i < pieces; i++) {
        if (leS16(piece + i * kPieceBytes + 2) < leS16(piece + left * kPieceBytes + 2)) left = i;
        if (leS16(piece + i * kPieceBytes + 2) > leS16(piece + right * kPieceBytes + 2)) right = i;
    }
    int mid = -1, midPart = -1;
    for (int i = 0; i < pieces; i++) {
        if (i == left || i == right) continue;
        int part = leS16(piece + i * kPieceBytes);
        if (midPart >= 0 && part != midPart) return 0;
        midPart = part;
        if (mid < 0) mid = i;
    }
    if (left == right || mid < 0 || leS16(piece + left * kPieceBytes + 2) != 0) return 0;
    const int used[3] = {leS16(piece + left * kPieceBytes), midPart, leS16(piece + right * kPieceBytes)};
    for (int p : used)
        if (p < 0 || static_cast<size_t>(parts) + kPartBytes * (p + 1) > len) return 0;
    int capW = leS16(sheet + parts + kPartBytes * used[0] + 4);
    int midW = leS16(sheet + parts + kPartBytes * used[1] + 4);
    int rightW = leS16(sheet + parts + kPartBytes * used[2] + 4);
    int xs[TF_MAX_TILES];
    int tiles = midW > 0 ? tfFrameTiles(want, capW, midW, xs, TF_MAX_TILES) : 0;
    if (!tiles) return 0;
    // Output layout: three parts of 14 bytes from 12 to 54, the frame id at 54, the record at 58
    // with its 6-byte head. Four tiles make 64 + 6 * 6 = 100 bytes.
    memset(out, 0, TF_SYNTH_BYTES);
    leSet32(out, 12);
    leSet32(out + 4, 54);
    leSet32(out + 8, 58);
    for (int k = 0; k < 3; k++) memcpy(out + 12 + kPartBytes * k, sheet + parts + kPartBytes * used[k], kPartBytes);
    out[54] = static_cast<uint8_t>(frame);
    out[55] = 255;
    uint8_t* r = out + 58;
    leSet16(r, tiles + 2);
    memcpy(r + 2, sheet + rec + 2, 4);
    uint8_t* p = r + 6;
    auto put = [&p](int part, int x, int y) {
        leSet16(p, part);
        leSet16(p + 2, x);
        leSet16(p + 4, y);
        p += kPieceBytes;
    };
    put(0, 0, leS16(piece + left * kPieceBytes + 4));
    for (int t = 0; t < tiles; t++) put(1, xs[t], leS16(piece + mid * kPieceBytes + 4));
    put(2, want - rightW, leS16(piece + right * kPieceBytes + 4));
    return static_cast<size_t>(p - out);
}

void fitSeedBag() {
    static const int32_t kBag[25] = {74,  88,  92,  106, 146, 157, 167, 190, 199, 200, 201, 202, 203,
                                     204, 205, 206, 215, 226, 236, 279, 294, 295, 332, 348, 357};
    for (int32_t id : kBag)
        if (int8_t* count = pcItemCountRef(id)) *count = 1;
}

int32_t safeGetCategory(int32_t id) { return id < 1 ? 0 : realGetCategory(id); }

// Asked of the table as it is now, not of an earlier install: a table put
// back since then gets the guard again, over the operation it holds.
void pcItemGuardInstall() {
    // Saving the guard as the real function would make it call itself without end.
    if (ITEM_FUNCS.getCategory == safeGetCategory) return;
    realGetCategory = ITEM_FUNCS.getCategory;
    ITEM_FUNCS.getCategory = safeGetCategory;
}
