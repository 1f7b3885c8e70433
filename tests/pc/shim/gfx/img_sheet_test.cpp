// Menu sprite sheets and texture pages: refused sheets, frames and placed
// parts, the palette most used on a page, palettes read across page
// boundaries and from a stage file's collected CLUT rows, and the piece maps
// written from a sheet (read back by python3 json).
#include <gtest/gtest.h>

#include <string>

#include "pc/shim/codec_tools.h"
#include "fixtures/gfx/sprite_sheet.h"
#include "fixtures/images_fixture.h"
#include "pc/images.h"
#include "qzk_test_paths.h"

namespace {

using codec_test::run;
using codec_test::TempDir;
using codec_test::writeFile;

const std::string kSheetRef = std::string(QZK_SOURCE_DIR) + "/tests/pc/shim/images_reference.py";

std::vector<uint16_t> counting(int n, int base) {
    std::vector<uint16_t> v;
    for (int i = 0; i < n; i++) v.push_back((uint16_t)(base + i));
    return v;
}

// A 16-bit page of 64 x 4 halfwords whose every row counts up from base.
ImgBytes page(int base) {
    std::vector<uint16_t> px;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 64; c++) px.push_back((uint16_t)(base + c));
    return imgFixTim(2, 64, 4, px);
}

TEST(ImgSheet, RefusesBrokenSheetsWhole) {
    const std::vector<SheetPart> parts = {{0, 0, 8, 8, 0, 480, 0}, {16, 0, 8, 8, 16, 480, 1}};
    const std::vector<SheetFrame> frames = {{7, 2, -1, {{0, 1, 2}, {1, -3, 4}}}, {9, 0, 1, {{1, 0, 0}}}};
    const ImgBytes good = imgFixSheetFile(parts, frames);
    EXPECT_EQ(imgSheetPartCount(good.data(), good.size()), 2);
    EXPECT_EQ(imgSheetFrameCount(good.data(), good.size()), 2);
    ImgFrame f;
    ASSERT_EQ(imgSheetFrame(good.data(), good.size(), 0, &f), 0);
    EXPECT_EQ(f.id, 7);
    EXPECT_EQ(f.parts, 2);
    EXPECT_EQ(f.row, 2);
    EXPECT_EQ(f.rate, -1);
    int part = 0, x = 0, y = 0;
    ASSERT_EQ(imgSheetFramePart(good.data(), good.size(), 0, 1, &part, &x, &y), 0);
    EXPECT_EQ(part, 1);
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(imgSheetFramePart(good.data(), good.size(), 0, 2, &part, &x, &y), -1);
    EXPECT_EQ(imgSheetFrame(good.data(), good.size(), 2, &f), -1);
    const ImgBytes badIndex = imgFixSheetFile(parts, {{1, 0, 0, {{2, 0, 0}}}});
    EXPECT_EQ(imgSheetFramePart(badIndex.data(), badIndex.size(), 0, 0, &part, &x, &y), -1);

    struct Case {
        const char* label;
        ImgBytes f;
    } cases[] = {
        {"a part of width 1025", imgFixSheetFile({{0, 0, 1025, 8, 0, 480, 0}}, frames)},
        {"a part of mode 2", imgFixSheetFile({{0, 0, 8, 8, 0, 480, 2}}, frames)},
        {"the id list before the parts", [&] {
             ImgBytes b = good;
             std::swap_ranges(b.begin() + 4, b.begin() + 8, b.begin() + 8);
             return b;
         }()},
        {"a block past the end", [&] {
             ImgBytes b = good;
             b[0] = 0xF0;
             return b;
         }()},
        {"too short", ImgBytes(good.begin(), good.begin() + 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int mode = 0;
        EXPECT_EQ(imgSheetPartCount(c.f.data(), c.f.size()), 0);
        EXPECT_EQ(imgSheetFrameCount(c.f.data(), c.f.size()), 0);
        EXPECT_EQ(imgSheetMode(c.f.data(), c.f.size(), &mode), -1);
    }
}

TEST(ImgSheet, ModeAndMostUsedPalettePerPage) {
    struct Case {
        std::vector<SheetPart> parts;
        int mode;
    } cases[] = {
        {{{0, 0, 8, 8, 0, 480, 0}, {0, 0, 8, 8, 0, 480, 0}, {0, 0, 8, 8, 0, 480, 1}, {0, 0, 8, 8, 0, 480, 1}}, 0},
        {{{0, 0, 8, 8, 0, 480, 1}, {0, 0, 8, 8, 0, 480, 1}, {0, 0, 8, 8, 0, 480, 0}}, 1},
    };
    for (const Case& c : cases) {
        const ImgBytes s = imgFixSheetFile(c.parts, {});
        int mode = -1;
        ASSERT_EQ(imgSheetMode(s.data(), s.size(), &mode), 0);
        EXPECT_EQ(mode, c.mode);
    }
    const ImgBytes s = imgFixSheetFile({{0, 0, 8, 8, 0, 480, 0},
                                        {300, 0, 8, 8, 32, 481, 0},
                                        {10, 0, 8, 8, 16, 480, 0},
                                        {20, 0, 8, 8, 16, 480, 0},
                                        {-4, 0, 8, 8, 48, 480, 0}},
                                       {});
    int cx = 0, cy = 0;
    ASSERT_EQ(imgSheetClut(s.data(), s.size(), 0, 0, &cx, &cy), 0);
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 480);
    ASSERT_EQ(imgSheetClut(s.data(), s.size(), 1, 0, &cx, &cy), 0);
    EXPECT_EQ(cx, 32);
    EXPECT_EQ(imgSheetClut(s.data(), s.size(), 2, 0, &cx, &cy), -1);
    // Read as 8-bit pages, u 300 lies on page 2.
    ASSERT_EQ(imgSheetClut(s.data(), s.size(), 2, 1, &cx, &cy), 0);
    EXPECT_EQ(cy, 481);
}

TEST(ImgPages, PalettesAndPixelsAcrossPageBoundaries) {
    const ImgBytes both = imgFixTable({page(1), page(101)});
    ImgPages* pg = imgPagesOpen(both.data(), both.size());
    ASSERT_NE(pg, nullptr);
    EXPECT_EQ(imgPagesCount(pg), 2);
    int w = 0, h = 0;
    ASSERT_EQ(imgPageSize(pg, 1, &w, &h), 0);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(imgPageSize(pg, 2, &w, &h), -1);
    EXPECT_EQ(imgPagesAltOwner(pg, 0, 0), -1);  // not a stage file
    const ImgPart at60 = {0, 0, 4, 1, 60, 1, 0};
    uint16_t pal[256];
    ImgPalAt where;
    ASSERT_EQ(imgPartPalette(pg, &at60, 0, pal, &where), 0);
    EXPECT_EQ(pal[3], 64);   // page 0, column 63
    EXPECT_EQ(pal[4], 101);  // page 1, column 0
    EXPECT_EQ(where.page, 0);
    EXPECT_EQ(where.x, 60);
    EXPECT_EQ(where.y, 1);
    EXPECT_EQ(imgPartPalette(pg, &at60, 3, pal, &where), -1);  // the row leaves the page
    // Texels past the last page read 0 and are counted.
    const ImgPart edge = {500, 0, 20, 1, 0, 0, 0};
    uint8_t px[20];
    int outside = 0;
    ASSERT_EQ(imgPartPixels(pg, &edge, px, &outside), 0);
    EXPECT_EQ(outside, 8);
    EXPECT_EQ(px[0], (125 + 101 - 64) & 15);  // texel 500: halfword 125 of page 1, low nibble
    imgPagesFree(pg);

    const ImgBytes one = imgFixTable({page(1)});
    pg = imgPagesOpen(one.data(), one.size());
    ASSERT_NE(pg, nullptr);
    EXPECT_EQ(imgPartPalette(pg, &at60, 0, pal, &where), -1);
    imgPagesFree(pg);
    // A file of 4-bit TIMs gives no page unless it is a stage file.
    const ImgBytes four = imgFixTable({imgFixTim(0, 2, 2, {1}, counting(16, 1), 16, 1)});
    EXPECT_EQ(imgPagesOpen(four.data(), four.size()), nullptr);
}

TEST(ImgPages, AStageFileCollectsClutRowsWithTheirOwners) {
    const ImgBytes file = imgFixTable({
        imgFixTim(0, 2, 2, {1}, counting(32, 1), 16, 2),
        imgFixTim(1, 2, 2, {1}, counting(256, 1000), 256, 1),
        imgFixTim(0, 2, 2, {1}, counting(8, 500), 8, 1),
    });
    ImgPages* pg = imgStagePagesOpen(file.data(), file.size());
    ASSERT_NE(pg, nullptr);
    EXPECT_EQ(imgPagesCount(pg), 3);
    EXPECT_EQ(imgPagesAltOwner(pg, 0, 3), 2);
    EXPECT_EQ(imgPagesAltOwner(pg, 0, 200), 1);
    EXPECT_EQ(imgPagesAltOwner(pg, 1, 3), 0);
    EXPECT_EQ(imgPagesAltOwner(pg, 1, 20), -1);
    EXPECT_EQ(imgPagesAltOwner(pg, 16, 0), -1);
    // 8-bit parts take their palette from the collected rows (y from 256).
    uint16_t pal[256];
    ImgPalAt at;
    const ImgPart eight = {0, 0, 2, 2, 0, 256, 1};
    ASSERT_EQ(imgPartPalette(pg, &eight, 0, pal, &at), 0);
    EXPECT_EQ(pal[0], 500);
    EXPECT_EQ(pal[100], 1100);
    EXPECT_EQ(at.page, -1);
    EXPECT_EQ(imgPartPalette(pg, &eight, 2, pal, &at), -1);  // past the rows collected
    const ImgPart shifted = {0, 0, 2, 2, 1, 256, 1};
    EXPECT_EQ(imgPartPalette(pg, &shifted, 0, pal, &at), -1);  // columns past 256
    imgPagesFree(pg);
}

// The piece map of a picture, written and read back by python3.
std::string piecesOf(int w, int h, int bits, int page, const ImgBytes* sheet) {
    size_t len = 0;
    char* json = imgAtlasJson("screen/x/00.png", w, h, bits, page, "SCREEN/XCS.BIN \"q\"", sheet ? sheet->data() : nullptr,
                              sheet ? sheet->size() : 0, &len);
    EXPECT_NE(json, nullptr);
    TempDir tmp;
    writeFile(tmp.file("m.json"), std::string(json, len));
    free(json);
    std::string out;
    EXPECT_EQ(run("/usr/bin/python3 " + kSheetRef + " pieces " + tmp.file("m.json"), &out), 0) << out;
    return out;
}

TEST(ImgAtlas, PiecesFromTheSheet) {
    if (!codec_test::haveTool("/usr/bin/python3")) GTEST_SKIP();
    const ImgBytes sheet = imgFixSheetFile(
        {
            {16, 0, 8, 4, 48, 3, 0},   // 0: 4-bit, page 0
            {10, 0, 5, 3, 0, 480, 1},  // 1: 8-bit, halfwords 5-7 of page 0
            {250, 1, 12, 2, 16, 2, 0}, // 2: halfwords 62-65, pages 0 and 1
            {-8, 0, 4, 4, 0, 0, 0},    // 3: negative u, never a piece
        },
        {
            {1, 0, -1, {}},
            {2, 0, -1, {{3, 0, 0}}},
            {3, 0, -1, {{0, 0, 0}}},
            {4, 0, -1, {{0, -5, 6}, {0, 1, 1}, {1, 2, 3}, {2, 0, 0}}},
            {5, 0, -1, {}},
            {6, 0, -1, {{0, 9, 9}, {9, 0, 0}}},
        });
    EXPECT_EQ(piecesOf(256, 4, 4, 0, &sheet),
              "sheet SCREEN/XCS.BIN \"q\" mode 4bit\n"
              "f2p0 16 0 8 4 48,3 0,0 2,3,5 - False\n"
              "f3p1 20 0 12 3 0,480 2,3 3 8bit False\n"
              "f3p2 248 1 8 2 16,2 0,0 3 - True\n");
    EXPECT_EQ(piecesOf(256, 4, 4, 1, &sheet),
              "sheet SCREEN/XCS.BIN \"q\" mode 4bit\n"
              "f3p2 0 1 8 2 16,2 0,0 3 - True\n");
    // An 8-bit picture: a 4-bit piece is read as 4-bit, its halfwords two pixels wide.
    EXPECT_NE(piecesOf(128, 4, 8, 0, &sheet).find("f2p0 8 0 4 4 48,3 0,0 2,3,5 4bit False\n"), std::string::npos);
    // Without a sheet, or with a refused one, the map says so.
    EXPECT_EQ(piecesOf(256, 4, 4, 0, nullptr), "sheet None mode 4bit\n");
    const ImgBytes junk = {4, 0, 0, 0, 1, 2, 3};
    EXPECT_EQ(piecesOf(256, 4, 4, 0, &junk), "sheet None mode 4bit\n");
    size_t len = 0;
    char* json = imgAtlasJson("a/b.png", 8, 8, 4, 0, "x", nullptr, 0, &len);
    EXPECT_NE(std::string(json, len).find("No sprite sheet describes this image, so no pieces are listed. Edit the PNG "
                                          "keeping its width and height and at most 16 palette colors"),
              std::string::npos);
    free(json);
}

}  // namespace
