// The sprite drawer over small sheets: page runs, the quad path about the
// pivot, blend words, scroll and palette ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/file.h"
#include "engine/heap.h"
#include "engine/sprite.h"
#include "fixtures/gfx/packet_chain.h"
#include "fixtures/gfx/sprite_sheet.h"
#include "pc/gfx_host.h"
#include "shared/le_bytes.h"

namespace {

// One frame id 7 over the given parts, and a frame id 3 of part 0.
std::vector<uint8_t> sheet(const std::vector<SheetPart>& parts, const std::vector<SheetEntry>& entries, int16_t row,
                           int16_t blend) {
    return buildSpriteSheet(parts, {{3, 0, -1, {{0, 0, 0}}}, {7, row, blend, entries}});
}

struct SprtView {
    uint8_t code;
    int16_t x, y;
    uint8_t u, v;
    uint16_t clut;
    int16_t w, h;
};
SprtView sprtOf(const Packet& p) {
    SPRT s;
    memcpy(&s, p.tag, sizeof s);
    return SprtView{getcode(&s), s.x0, s.y0, s.u0, s.v0, s.clut, s.w, s.h};
}
POLY_FT4 quadOf(const Packet& p) {
    POLY_FT4 q;
    memcpy(&q, p.tag, sizeof q);
    return q;
}

class SpriteDrawerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        layer = packetTestLayer(0x2000);
        ASSERT_NE(layer, nullptr);
        initSpriteDrawer(&drawer);
        spriteDrawerSetTexture(320, 0);
        spriteDrawerSetLayerId(0x2000, 1);
    }
    void TearDown() override { packetTestTearDown(); }
    std::vector<Packet> drawn() { return packetChain(layer, 1); }
    Layer* layer = nullptr;
    SpriteDrawer drawer;
};

TEST_F(SpriteDrawerTest, EachRunOfEqualPagesGetsOnePageChangeDrawnBeforeIt) {
    struct Case {
        const char* label;
        int16_t middleU;
        std::vector<uint8_t> want;  // command bytes in drawing order
    } cases[] = {
        {"one page", 16, {0xE1, 0x64, 0x64, 0x64}},
        {"middle part on the next page", 256, {0xE1, 0x64, 0xE1, 0x64, 0xE1, 0x64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> s = sheet({{0, 0, 16, 16, 0, 0, 0}, {c.middleU, 0, 16, 16, 0, 0, 0}, {32, 0, 16, 16, 0, 0, 0}},
                                       {{0, 0, 0}, {1, 16, 0}, {2, 32, 0}}, 0, -1);
        spriteDrawerDraw(s.data(), 7, 40, 50);
        std::vector<Packet> chain = drawn();
        std::vector<uint8_t> codes;
        for (const Packet& p : chain) codes.push_back(p.code);
        EXPECT_EQ(codes, c.want);
        // The parts keep list order, the first at the back.
        std::vector<Packet> sprites = packetsWithCode(chain, 0x64);
        ASSERT_EQ(sprites.size(), 3u);
        for (int i = 0; i < 3; i++) EXPECT_EQ(sprtOf(sprites[i]).x, 40 + 16 * i);
        // Each page change names the page of the run it heads.
        EXPECT_EQ(chain[0].word0, 0xE1000200u | 5u);
        if (c.middleU == 256) {
            EXPECT_EQ(chain[2].word0, 0xE1000200u | 6u);
        }
        packetTestEndFrame(layer);
    }
}

TEST_F(SpriteDrawerTest, BlendPicksTheCommandAndThePageBits) {
    struct Case {
        int16_t blend;
        bool scaled;
        uint8_t code;
        uint16_t rateBits;
    } cases[] = {
        {-1, false, 0x64, 0}, {1, false, 0x66, 1 << 5}, {-1, true, 0x2C, 0}, {1, true, 0x2E, 1 << 5}, {2, true, 0x2E, 2 << 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "blend " << c.blend << " scaled " << c.scaled);
        spriteDrawerSetScale(c.scaled ? 8192 : 4096, 4096, 4096);
        std::vector<uint8_t> s = sheet({{0, 0, 8, 8, 0, 0, 0}}, {{0, 0, 0}}, 0, c.blend);
        spriteDrawerDraw(s.data(), 7, 0, 0);
        std::vector<Packet> chain = drawn();
        ASSERT_FALSE(chain.empty());
        const Packet& part = chain.back();
        EXPECT_EQ(part.code, c.code);
        uint16_t page = c.scaled ? quadOf(part).tpage : (uint16_t)(chain.front().word0 & 0xFFFF);
        EXPECT_EQ(page & 0x60, c.rateBits);
        EXPECT_EQ(page & 0xF, 5);
        packetTestEndFrame(layer);
    }
}

TEST_F(SpriteDrawerTest, ScaledPartsBecomeQuadsTransformedAboutThePivot) {
    // A 16 x 8 part ten pixels right of the draw position (0, 0).
    std::vector<uint8_t> s = sheet({{4, 2, 16, 8, 0, 0, 0}}, {{0, 10, 0}}, 0, -1);
    struct Case {
        int32_t pivotX, pivotY;
        int16_t x0, x1, y0, y1;
    } cases[] = {
        {0, 0, 20, 52, 0, 8},    // doubles away from the origin
        {18, 4, 2, 34, 0, 8},    // grows both ways about the part's centre
    };
    spriteDrawerSetScale(8192, 4096, 4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pivotX);
        spriteDrawerSetPivot(c.pivotX, c.pivotY);
        spriteDrawerDraw(s.data(), 7, 0, 0);
        std::vector<Packet> chain = drawn();
        ASSERT_EQ(chain.size(), 1u);  // quads carry their own page
        POLY_FT4 q = quadOf(chain[0]);
        EXPECT_EQ(q.x0, c.x0);
        EXPECT_EQ(q.x1, c.x1);
        EXPECT_EQ(q.x2, c.x0);
        EXPECT_EQ(q.x3, c.x1);
        EXPECT_EQ(q.y0, c.y0);
        EXPECT_EQ(q.y2, c.y1);
        EXPECT_EQ(q.u0, 4);
        EXPECT_EQ(q.u1, 19);
        EXPECT_EQ(q.v0, 2);
        EXPECT_EQ(q.v2, 9);
        EXPECT_EQ(q.r0, 128);
        packetTestEndFrame(layer);
    }
}

TEST_F(SpriteDrawerTest, ARotationTurnsThePartAboutThePivot) {
    std::vector<uint8_t> s = sheet({{0, 0, 16, 8, 0, 0, 0}}, {{0, 10, 0}}, 0, -1);
    spriteDrawerSetRotation(0, 0, 1024);  // a quarter turn
    spriteDrawerSetPivot(10, 0);
    spriteDrawerDraw(s.data(), 7, 0, 0);
    std::vector<Packet> chain = drawn();
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].code, 0x2C);
    POLY_FT4 q = quadOf(chain[0]);
    // The corner on the pivot stays; the top edge turns onto the vertical
    // and the left edge onto the horizontal.
    EXPECT_EQ((std::vector<int>{q.x0, q.y0}), (std::vector<int>{10, 0}));
    EXPECT_EQ(q.x1, 10);
    EXPECT_EQ(std::abs(q.y1), 16);
    EXPECT_EQ(q.y2, 0);
    EXPECT_EQ(std::abs(q.x2 - 10), 8);
    // Back to no rotation: sprites again.
    spriteDrawerSetRotation(0, 0, 0);
    packetTestEndFrame(layer);
    spriteDrawerDraw(s.data(), 7, 0, 0);
    EXPECT_EQ(packetsWithCode(drawn(), 0x64).size(), 1u);
}

TEST_F(SpriteDrawerTest, FollowingScrollSubtractsTheLayersWholePixels) {
    std::vector<uint8_t> s = sheet({{0, 0, 8, 8, 0, 0, 0}}, {{0, 0, 0}}, 0, -1);
    layer->setScroll(layer, 16 << 8, 3 << 8);
    for (int32_t follow : {1, 0}) {
        spriteDrawerSetFollowScroll(follow);
        spriteDrawerDraw(s.data(), 7, 100, 50);
        SprtView v = sprtOf(packetsWithCode(drawn(), 0x64).at(0));
        EXPECT_EQ(v.x, follow ? 84 : 100);
        EXPECT_EQ(v.y, follow ? 47 : 50);
        packetTestEndFrame(layer);
    }
}

TEST_F(SpriteDrawerTest, PaletteIdsTakeTheirBaseByTexelDepth) {
    // Part 0: 4-bit at palette offsets (16, 3); part 1: 8-bit at (0, 2), u 200.
    std::vector<uint8_t> s = sheet({{0, 0, 8, 8, 16, 3, 0}, {200, 0, 8, 8, 0, 2, 1}}, {{0, 0, 0}, {1, 8, 0}}, 4, -1);
    spriteDrawerSetAltClut(0, 480);
    spriteDrawerSetClutRow(1);
    spriteDrawerDraw(s.data(), 7, 0, 0);
    std::vector<Packet> chain = drawn();
    std::vector<Packet> sprites = packetsWithCode(chain, 0x64);
    ASSERT_EQ(sprites.size(), 2u);
    SprtView four = sprtOf(sprites[0]), eight = sprtOf(sprites[1]);
    EXPECT_EQ(four.clut, (0 + 3 + 1 + 4) * 64 + (16 + 320) / 16);
    EXPECT_EQ(eight.clut, (224 + 2 + 1 + 4) * 64 + 0);
    EXPECT_EQ(eight.u, 200 & 127);
    // The 8-bit part's page: mode bits 01, x = (320 + 200 / 2) / 64.
    std::vector<Packet> pages = packetsWithCode(chain, 0xE1);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].word0 & 0x1FF, (1u << 7) | ((320 + 100) / 64));
}

TEST_F(SpriteDrawerTest, PageWordCarriesBothHighBitsOfY) {
    EXPECT_EQ(spritePartPage(320, 256, 0, 0, -1), (1 << 4) | 5);
    EXPECT_EQ(spritePartPage(0, 512, 0, 0, 3), (1 << 11) | (3 << 5));
}

TEST_F(SpriteDrawerTest, AFrameTheSheetDoesNotListDrawsNothing) {
    std::vector<uint8_t> s = sheet({{0, 0, 8, 8, 0, 0, 0}}, {{0, 0, 0}}, 0, -1);
    spriteDrawerDraw(s.data(), 9, 0, 0);
    EXPECT_TRUE(drawn().empty());
    spriteDrawerDraw(s.data(), 3, 0, 0);  // the other listed frame
    EXPECT_EQ(packetsWithCode(drawn(), 0x64).size(), 1u);
}

// A screen draws the same frames every frame: a sheet without frames is
// said once however often and for whatever frame it is drawn (each such
// sheet once), and a frame a sheet lacks once per frame id.
TEST_F(SpriteDrawerTest, AnEmptySheetAndALackingFrameAreSaidOnceEach) {
    std::vector<uint8_t> empty(16, 0), otherEmpty(16, 0);
    std::vector<uint8_t> s = sheet({{0, 0, 8, 8, 0, 0, 0}}, {{0, 0, 0}}, 0, -1);
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 60; frame++) {
        spriteDrawerDraw(empty.data(), 4, 0, 0);
        spriteDrawerDraw(empty.data(), 5, 0, 0);
        spriteDrawerDraw(otherEmpty.data(), 4, 0, 0);
        spriteDrawerDraw(s.data(), 201, 0, 0);
        spriteDrawerDraw(s.data(), 202, 0, 0);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(drawn().empty());
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = err.find(what); at != std::string::npos; at = err.find(what, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(count("holds no frames; drawn as nothing (said once)\n"), 2u) << err;
    EXPECT_EQ(count("sprite: frame id 201 is not in the sheet (said once)\n"), 1u) << err;
    EXPECT_EQ(count("sprite: frame id 202 is not in the sheet (said once)\n"), 1u) << err;
    EXPECT_EQ(count("\n"), 4u) << err;
}

// A frame of some thirty thousand parts needs more than the head room the
// packet buffer keeps: the frame is dropped, nothing is written past it.
TEST_F(SpriteDrawerTest, AFrameLongerThanTheHeadRoomDropsTheFrameInsteadOfOverrunning) {
    std::vector<SheetEntry> entries;
    for (int16_t i = 0; i < 30000; i++) entries.push_back({(int16_t)(i & 1), 0, 0});
    std::vector<uint8_t> s = sheet({{0, 0, 8, 8, 0, 0, 0}, {128, 0, 8, 8, 0, 0, 0}}, entries, 0, -1);
    for (bool scaled : {false, true}) {
        SCOPED_TRACE(scaled ? "quads" : "sprites");
        spriteDrawerSetScale(scaled ? 8192 : 4096, 4096, 4096);
        GFX.prim = GFX.primBufs[0] + GFX.primBufSize - GFX_PRIM_HEADROOM;
        spriteDrawerDraw(s.data(), 7, 0, 0);
        EXPECT_EQ(hostPrimOverflowed(), 1);
        EXPECT_LE(GFX.prim, GFX.primBufs[0] + GFX.primBufSize - GFX_PRIM_HEADROOM);
        hostPrimFrameEnd();
        layer->clearOt(layer);
    }
}

// Frame 7 of two parts side by side.
std::vector<uint8_t> twoPartSheet() {
    return sheet({{0, 0, 8, 8, 0, 0, 0}, {8, 0, 8, 8, 0, 0, 0}}, {{0, 0, 0}, {1, 8, 0}}, 0, -1);
}

// Hostile sheets in heap blocks of their exact size, as a disc's sheet sits in
// its cached file: what lies past a block is never read (ASan builds check),
// the frame draws nothing and the fault is named once.
TEST_F(SpriteDrawerTest, AFrameRunningPastItsSheetDrawsNothingAndIsNamedOnce) {
    // Parts at 16 (two of 14 bytes), ids at 44 ({3, 7}), frame 3 at 46,
    // frame 7 at 58: count 2 at 58, entries at 64 and 70, 76 bytes in all.
    const std::vector<uint8_t> good = twoPartSheet();
    ASSERT_EQ(good.size(), 76u);
    struct Case {
        const char* label;
        size_t size;
        void (*spoil)(uint8_t* s);
        const char* fault;
    } cases[] = {
        {"more frames than the sheet holds", 76,
         [](uint8_t* s) {
             leSet32(s, 4000);
             leSet32(s + 4, 4000);
         },
         "id list that runs past"},
        {"frame offset past the end", 76, [](uint8_t* s) { leSet32(s + 12, 200); }, "record offset past"},
        {"record cut by the end", 76, [](uint8_t* s) { leSet32(s + 12, 72); }, "record offset past"},
        {"part count past the end", 76, [](uint8_t* s) { s[58] = 200; }, "part count that runs past"},
        {"entries cut short", 74, [](uint8_t*) {}, "part count that runs past"},
        {"part index past the table", 76, [](uint8_t* s) { s[70] = 9; }, "part that lies past"},
        {"negative part index", 76,
         [](uint8_t* s) {
             s[64] = 0xFF;
             s[65] = 0xFF;
         },
         "part that lies past"},
        {"part table cut by the end", 76, [](uint8_t* s) { leSet32(s, 66); }, "part that lies past"},
    };
    std::vector<uint8_t*> blocks;  // kept to the end, so no case reuses another's address
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        uint8_t* s = (uint8_t*)HEAP.alloc((int32_t)c.size, HEAP_TAG_MODE);
        ASSERT_NE(s, nullptr);
        blocks.push_back(s);
        memcpy(s, good.data(), c.size);
        c.spoil(s);
        testing::internal::CaptureStderr();
        for (int i = 0; i < 3; i++) spriteDrawerDraw(s, 7, 0, 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(drawn().empty());
        EXPECT_EQ(spriteSheetFrame(s, 7), nullptr);
        EXPECT_NE(err.find("frame id 7"), std::string::npos) << err;
        EXPECT_NE(err.find(c.fault), std::string::npos) << err;
        EXPECT_EQ(err.find("sprite:"), err.rfind("sprite:")) << "named once: " << err;
    }
    for (uint8_t* b : blocks) HEAP.free(b);
}

// A disc's sheet in a cached file is bounded by the file's end and named by
// its file.
std::vector<uint8_t> gFileBytes;
int oneFile(int32_t file) { return file == 9; }
int32_t oneSector(int32_t file) { return file == 9 ? 1 : 0; }
int32_t sectorOf(int32_t) { return 0; }
void noPos(int32_t, int32_t, CdlLOC*) {}
void readFile(int32_t, int32_t, int32_t count, void* buffer, int32_t* done) {
    memcpy(buffer, gFileBytes.data(), std::min(gFileBytes.size(), (size_t)count * 2048));
    if (done) *done = 1;
}

TEST_F(SpriteDrawerTest, ASheetInACachedFileIsBoundedAndNamedByItsFile) {
    const FileTableFuncs savedTable = FILE_TABLE;
    void (*savedRead)(int32_t, int32_t, int32_t, void*, int32_t*) = CD_READER.read;
    FILE_TABLE = FileTableFuncs{oneFile, oneSector, sectorOf, noPos};
    CD_READER.read = readFile;
    // Entry 0 of file 9 at byte 16; its frame 7's record points past the
    // file's one sector.
    std::vector<uint8_t> sheetBytes = twoPartSheet();
    leSet32(sheetBytes.data() + 12, 2040);
    gFileBytes.assign(16, 0);
    leSet32(gFileBytes.data(), 16);
    gFileBytes.insert(gFileBytes.end(), sheetBytes.begin(), sheetBytes.end());
    const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(9, 0));
    ASSERT_NE(sheet, nullptr);
    testing::internal::CaptureStderr();
    spriteDrawerDraw(sheet, 7, 0, 0);
    spriteDrawerDraw(sheet, 3, 0, 0);  // whole: drawn
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("sheet at byte 16 of file 9 (2032 bytes to its end): frame id 7 has a record offset past"),
              std::string::npos)
        << err;
    EXPECT_EQ(packetsWithCode(drawn(), 0x64).size(), 1u);
    FILE_CACHE.freeAll();
    FILE_TABLE = savedTable;
    CD_READER.read = savedRead;
}

// The same bytes whole in their block draw as before, and the bound a block
// gives is its end, not the sheet's apparent size.
TEST_F(SpriteDrawerTest, AWholeSheetInABlockDrawsAsBefore) {
    const std::vector<uint8_t> good = twoPartSheet();
    uint8_t* s = (uint8_t*)HEAP.alloc((int32_t)good.size(), HEAP_TAG_MODE);
    ASSERT_NE(s, nullptr);
    memcpy(s, good.data(), good.size());
    testing::internal::CaptureStderr();
    spriteDrawerDraw(s, 7, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(packetsWithCode(drawn(), 0x64).size(), 2u);
    EXPECT_EQ(spriteSheetFrame(s, 7), s + 58);
    HEAP.free(s);
}

TEST_F(SpriteDrawerTest, OperationsActOnTheLastBoundDrawer) {
    SpriteDrawer other;
    initSpriteDrawer(&other);
    spriteDrawerSetClutRow(9);
    EXPECT_EQ(other.clutRow, 9);
    EXPECT_EQ(drawer.clutRow, 0);
    EXPECT_EQ(drawer.bind(&drawer), &drawer);
    drawer.setClutRow(2);
    EXPECT_EQ(drawer.clutRow, 2);
    EXPECT_EQ(other.clutRow, 9);
}

}  // namespace
