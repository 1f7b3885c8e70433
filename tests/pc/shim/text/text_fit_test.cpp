/*
 * Checks the arithmetic that makes longer text fit the menus, apart from real windows. A budget is
 * the width a text may take, a scale squeezes it to that width, and further helpers shift the
 * equipment windows and widen title frames by repeating their middle tile. fitWideSheet then turns
 * those positions into a new sprite sheet, which is read back byte by byte. The last tests cover
 * the guard around the item category operation and the seeded test bag, both of which change
 * global game state.
 */
#include "pc/text_fit.h"

#include "engine/items.h"
#include "fixtures/gfx/sprite_sheet.h"
#include "pc/ext_tables.h"
#include "shared/le_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

TEST(TextFit, BudgetsPerScreenAndGrid) {
    // The grid value replaces the normal budget only on some screens and positions: screen 1 at x
    // 55 drops from 105 to 90, while at x 186 it stays at 105. A grid of 0 or below counts as not
    // set, and a budget of 0 means the window is not fitted.
    const struct {
        int screen, x, grid, budget;
    } cases[] = {
        {1, 55, 0, 105}, {1, 55, 90, 90},  {2, 56, 90, 90},   {1, 186, 90, 105}, {2, 187, 90, 105},
        {3, 160, 90, 100}, {4, 192, 0, 108}, {6, 28, 0, 110}, {7, 29, 0, 118},   {8, 29, 0, 118},
        {9, 55, 0, 0},   {1, 56, 0, 0},    {1, 55, -5, 105},
    };
    for (auto c : cases) EXPECT_EQ(tfBudget(c.screen, c.x, c.grid), c.budget) << c.screen << " " << c.x;
}

TEST(TextFit, ScaleShiftAndTitleWidths) {
    // 4096 is full size. A width of 140 in 105 gives 105 * 4096 / 140 = 3072, and 106 gives 4057
    // after rounding down. A width of 300 would need 1433 but stops at 2048, half size. Text that
    // fits, or a budget of 0, keeps 4096.
    const struct {
        int width, budget, scale;
    } scales[] = {{140, 105, 3072}, {300, 105, 2048}, {105, 105, 4096}, {0, 105, 4096}, {140, 0, 4096}, {106, 105, 4057}};
    for (auto c : scales) EXPECT_EQ(tfScale(c.width, c.budget), c.scale) << c.width;
    // Up to 100 nothing moves; above that these values follow width - 96, so 103 gives 7, and they
    // stop at 10.
    const int shifts[][2] = {{100, 0}, {101, 5}, {103, 7}, {106, 10}, {150, 10}, {0, 0}};
    for (auto c : shifts) EXPECT_EQ(tfEquipShift(c[0]), c[1]) << c[0];
    // The equipment windows at 269 move to 269 + shift.
    EXPECT_EQ(269 + tfEquipShift(103), 276);
    EXPECT_EQ(269 + tfEquipShift(150), 279);
    // The frame is the text plus 18, held between 136 and 188: 150 gives 168, 100 is raised to 136
    // and 200 is cut to 188.
    const int titles[][2] = {{150, 168}, {200, 188}, {100, 136}, {118, 136}, {119, 137}};
    for (auto c : titles) EXPECT_EQ(tfTitleFrameW(c[0]), c[1]) << c[0];
}

TEST(TextFit, MiddleTilesEndFlushWithTheSpan) {
    int xs[8];
    ASSERT_EQ(tfFrameTiles(168, 10, 32, xs, 8), 5);  // span 148: 0, 32, 64, 96, then 116
    EXPECT_EQ(std::vector<int>(xs, xs + 5), (std::vector<int>{10, 42, 74, 106, 126}));
    ASSERT_EQ(tfFrameTiles(188, 10, 8, xs, 8), 8);  // capped at 8, the last flush at 170
    EXPECT_EQ(xs[7], 10 + 168 - 8);
    // Between the caps 40 - 2 * 10 = 20 is left, too little for one tile of 32, so no tiles are
    // given. A tile width of 0 below also gives none.
    EXPECT_EQ(tfFrameTiles(40, 10, 32, xs, 8), 0);
    EXPECT_EQ(tfFrameTiles(168, 10, 0, xs, 8), 0);
}

// A sheet with one frame (id 1) of pieces {part, x, y}; parts 0 (cap, 10 wide),
// 1 (middle, 32 wide), 2 (other middle, 32 wide), 3 (right cap, 12 wide).
std::vector<uint8_t> sheetWith(const std::vector<std::array<int, 3>>& pieces) {
    std::vector<SheetEntry> entries;
    for (const auto& p : pieces) entries.push_back({int16_t(p[0]), int16_t(p[1]), int16_t(p[2])});
    return buildSpriteSheet({{0, 0, 10, 16, 0, 0, 0}, {40, 0, 32, 16, 0, 0, 0}, {80, 0, 32, 16, 0, 0, 0},
                             {120, 0, 12, 16, 0, 0, 0}},
                            {{1, 3, 1, entries}});
}

TEST(TextFit, TitleFrameWidensWithRepeatedMiddleTiles) {
    std::vector<uint8_t> s = sheetWith({{0, 0, 2}, {1, 10, 2}, {1, 42, 2}, {1, 74, 2}, {3, 106, 2}});
    uint8_t out[TF_SYNTH_BYTES];
    size_t n = fitWideSheet(s.data(), s.size(), 1, 168, out);
    // A 58-byte head, 6 bytes for the frame and 6 for each of its seven pieces: 106 in all.
    ASSERT_EQ(n, 58u + 6 + 6 * 7);
    EXPECT_EQ(leS16(out + 12 + 4), 10);       // left cap part
    EXPECT_EQ(leS16(out + 12 + 14 + 4), 32);  // middle part
    // The right cap was part 3 in the source and is the third part here, since only the parts in
    // use are carried over and renumbered.
    EXPECT_EQ(leS16(out + 12 + 28 + 4), 12);  // right cap part
    EXPECT_EQ(out[54], 1);
    EXPECT_EQ(out[55], 255);
    const uint8_t* r = out + 58;
    EXPECT_EQ(leS16(r), 7);
    // This 3 and the 1 after it are the frame values set in sheetWith, kept unchanged.
    EXPECT_EQ(leS16(r + 2), 3);
    EXPECT_EQ(leS16(r + 4), 1);
    // The middle tiles are those of tfFrameTiles(168, 10, 32), and the right cap sits at 168 - 12
    // = 156. The last middle tile covers 126 to 158, so it reaches 2 under that cap and leaves no
    // hole.
    const int want[7][2] = {{0, 0}, {1, 10}, {1, 42}, {1, 74}, {1, 106}, {1, 126}, {2, 156}};
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(leS16(r + 6 + 6 * i), want[i][0]) << i;
        EXPECT_EQ(leS16(r + 8 + 6 * i), want[i][1]) << i;
        EXPECT_EQ(leS16(r + 10 + 6 * i), 2) << i;
    }
}

// A result of 0 tells the caller that no new sheet was made.
TEST(TextFit, FramesThatCannotBeWidened) {
    uint8_t out[TF_SYNTH_BYTES];
    const std::vector<std::vector<std::array<int, 3>>> bad = {
        {{0, 0, 0}, {3, 40, 0}},                                   // two pieces
        {{0, 0, 0}, {1, 10, 0}, {2, 42, 0}, {3, 74, 0}},           // two middle parts
        {{0, 4, 0}, {1, 10, 0}, {3, 42, 0}},                       // left cap not at 0
        {{0, 0, 0}, {1, 10, 0}, {1, 10, 0}, {1, 10, 0}, {1, 10, 0}, {1, 10, 0}, {3, 42, 0}},  // seven
        {{0, 0, 0}, {1000, 10, 0}, {3, 42, 0}},                    // a part past the sheet
    };
    for (const auto& pieces : bad) {
        std::vector<uint8_t> s = sheetWith(pieces);
        EXPECT_EQ(fitWideSheet(s.data(), s.size(), 1, 168, out), 0u) << pieces.size();
    }
    std::vector<uint8_t> good = sheetWith({{0, 0, 0}, {1, 10, 0}, {3, 42, 0}});
    EXPECT_EQ(fitWideSheet(good.data(), good.size(), 2, 168, out), 0u);  // no such frame
    EXPECT_EQ(fitWideSheet(good.data(), 40, 1, 168, out), 0u);            // cut short
    // The same sheet with the right frame and full length works, so the two refusals above come
    // from the frame id and the cut length alone.
    EXPECT_GT(fitWideSheet(good.data(), good.size(), 1, 168, out), 0u);
}

// Ignores its argument, so a 0 for an id below one can come only from the guard.
int32_t fakeCategory(int32_t id) { return 7; }
int32_t otherCategory(int32_t id) { return 9; }

TEST(TextFit, CategoryGuardAnswersZeroBelowOne) {
    // The guard keeps the operation it finds at its first install, and a
    // table put back since an earlier install is guarded again, over what
    // it holds then.
    const struct {
        int32_t (*op)(int32_t);
        int32_t five;
    } tables[] = {{fakeCategory, 7}, {otherCategory, 9}};
    ItemFuncs saved = ITEM_FUNCS;
    for (const auto& t : tables) {
        ITEM_FUNCS.getCategory = t.op;
        pcItemGuardInstall();
        // A second install must not take the guard itself as the operation to wrap, or
        // safeGetCategory would call itself without end.
        pcItemGuardInstall();
        EXPECT_EQ(ITEM_FUNCS.getCategory, safeGetCategory);
        EXPECT_EQ(ITEM_FUNCS.getCategory(0), 0);
        EXPECT_EQ(ITEM_FUNCS.getCategory(-1), 0);
        EXPECT_EQ(ITEM_FUNCS.getCategory(5), t.five);
        // Puts the unguarded table back, which also sets up the next round: the install must then
        // wrap the second operation and answer 9, not the 7 it kept before.
        ITEM_FUNCS = saved;
    }
}

TEST(TextFit, TestBagHoldsOneOfEach) {
    fitSeedBag();
    for (int32_t id : {74, 215, 357}) {
        int8_t* c = pcItemCountRef(id);
        ASSERT_TRUE(c) << id;
        EXPECT_EQ(*c, 1) << id;
    }
}

}  // namespace
