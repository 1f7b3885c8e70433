// Partner portraits and icons: the size rules, the 15-bit palette (black
// kept visible, transparency as 0), the Ward colour reduction checked against
// a python3 transcription, the back-and-forth animation, and the per-partner
// art loaded, uploaded to video memory and drawn by the menus' drawer.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "pc/shim/codec_tools.h"
#include "engine/sprite.h"
#include "fixtures/gfx/packet_chain.h"
#include "fixtures/gfx/sprite_sheet.h"
#include "fixtures/png_fixture.h"
#include "libgpu.h"
#include "pc/partner_art.h"
#include "pc/partner_registry.h"
#include "pc/png_read.h"
#include "qzk_test_paths.h"

namespace {

using codec_test::TempDir;
using codec_test::writeFile;

// The colours are opaque and, for up to 256 entries, distinct: green is 255 - i, so it differs for
// each i even where red and blue wrap. Entry 1 is (7, 254, 3).
std::vector<FixRgba> greys(int n) {
    std::vector<FixRgba> pal;
    for (int i = 0; i < n; i++) pal.push_back({(uint8_t)(i * 7), (uint8_t)(255 - i), (uint8_t)(i * 3), 255});
    return pal;
}

// Builds an indexed PNG in memory and passes it through the strict converters, which refuse
// surplus colours instead of reducing them. The result is "ok" or the refusal text, so a test
// compares one string. The pixel rule (x + y) % colours makes diagonal stripes. The caller
// releases the art in out with paFree.
std::string convert(int w, int h, bool icon, int colours, PaArt* out) {
    const std::vector<uint8_t> png = fixIndexedPngOf(w, h, greys(colours), [&](int x, int y) { return (x + y) % colours; });
    char why[200] = "";
    const int rc = icon ? paIconFromPng(png.data(), png.size(), out, why, sizeof why)
                        : paFromPng(png.data(), png.size(), out, why, sizeof why);
    return rc == 0 ? "ok" : why;
}

TEST(PaConvert, PortraitAndIconSizes) {
    // Each refused size sits next to an accepted one: 33 rows beside 32, 29 beside 28, and 288
    // pixels (9 cells) beside 256 (8 cells). A refused picture must report 0 cells.
    const struct {
        int w, h;
        bool icon;
        const char* want;
        int cells;
    } cases[] = {
        {96, 32, false, "ok", 3},
        {32, 32, false, "ok", 1},
        {256, 32, false, "ok", 8},
        {288, 32, false, "the width must be 1 to 8 cells of 32 pixels, not 288", 0},
        {48, 32, false, "the width must be 1 to 8 cells of 32 pixels, not 48", 0},
        {32, 33, false, "the height must be 32 (one row of cells), not 33", 0},
        {44, 28, true, "ok", 1},
        {44, 29, true, "the icon must be exactly 44x28 pixels, not 44x29", 0},
    };
    for (const auto& c : cases) {
        PaArt a;
        EXPECT_EQ(convert(c.w, c.h, c.icon, 4, &a), c.want) << c.w << "x" << c.h;
        EXPECT_EQ(a.cells, c.cells);
        if (c.cells) {
            // Pixels take 4 bits, so four share a 16-bit halfword: a row of 96 pixels is 24
            // halfwords, and an icon row of 44 is 11.
            EXPECT_EQ(a.rowHw, c.w / 4);
        }
        // Runs after refusals too, so paFree has to accept art that holds no image, and it must
        // leave the pointer null.
        paFree(&a);
        EXPECT_EQ(a.img, nullptr);
    }
    // The size is valid here, so the one thing left to refuse is the seventeenth colour.
    PaArt a;
    EXPECT_EQ(convert(32, 32, false, 17, &a), "at most 16 colours, it has 17");
}

TEST(PaConvert, PaletteAndPixels) {
    // Black opaque, transparent, red; 16 entries of which 3 are used.
    std::vector<FixRgba> pal = {{0, 0, 0, 255}, {50, 60, 70, 0}, {255, 0, 0, 255}};
    while (pal.size() < 16) pal.push_back({8, 8, 8, 255});
    const std::vector<uint8_t> png = fixIndexedPngOf(44, 28, pal, [](int x, int) { return x % 3; });
    PaArt a;
    // Starts at -1 so that the 0 expected below proves the converter wrote it.
    int reduced = -1;
    char why[200] = "";
    // The 1 selects the icon rules; as a portrait, a width of 44 would be refused because it is
    // not a multiple of 32. With 16 palette entries there is nothing to reduce.
    ASSERT_EQ(paFromPngFit(png.data(), png.size(), 1, &a, &reduced, why, sizeof why), 0) << why;
    EXPECT_EQ(reduced, 0);
    // Five bits are kept per channel, red lowest. Black would come out as 0, which means
    // transparent, so opaque black gets the top bit instead. Red 255 >> 3 is 31, or 0x001F, and
    // (8, 8, 8) gives 1 | 1 << 5 | 1 << 10 = 0x0421.
    EXPECT_EQ(a.pal[0], 0x8000);
    EXPECT_EQ(a.pal[1], 0x0000);
    EXPECT_EQ(a.pal[2], 0x001F);
    EXPECT_EQ(a.pal[15], 0x0421);  // all 16 entries kept
    EXPECT_EQ(a.rowHw, 11);
    EXPECT_EQ(a.img[0], 0x0210);  // pixels 0 1 2 0, the leftmost lowest
    paFree(&a);

    // A hand-made image reaches a case the PNG helper is not used for: a pixel index beyond the
    // palette. Two entries allow indexes 0 and 1, so the single 2 must be refused. The pixels
    // belong to the vector, so this image is not handed to pngImageFree.
    PngImage p = {};
    p.w = 44, p.h = 28, p.nPal = 2;
    std::vector<uint8_t> px(44 * 28, 0);
    px[5] = 2;
    p.px = px.data();
    EXPECT_EQ(paIconFromIndexed(&p, &a, why, sizeof why), -1);
    EXPECT_STREQ(why, "a pixel uses the colour 2, past the palette of 2");
}

// A picture for the reducer; the palette lives in the returned image.
struct Pic {
    // img.px points into the px vector beside it. Moving a Pic keeps the vector's buffer and so
    // the pointer; a copy would still point at the buffer of the Pic it was copied from.
    PngImage img = {};
    std::vector<uint8_t> px;
};
// Height follows from the pixel count, so w must not be 0, and an empty px gives a picture of
// height 0. No index is checked here, which lets a test pass pixels beyond the palette on purpose.
Pic picture(const std::vector<FixRgba>& pal, std::vector<uint8_t> px, int w) {
    Pic p;
    p.px = std::move(px);
    p.img.w = w;
    p.img.h = (int)p.px.size() / w;
    p.img.depth = 8;
    p.img.nPal = (int)pal.size();
    for (size_t i = 0; i < pal.size(); i++) {
        memcpy(p.img.rgb + 3 * i, pal[i].data(), 3);
        p.img.alpha[i] = pal[i][3];
        // nAlpha ends just after the last entry that is not fully opaque, and later entries count
        // as opaque. With only entry 1 transparent it is 2.
        if (pal[i][3] != 255) p.img.nAlpha = (int)i + 1;
    }
    p.img.px = p.px.data();
    return p;
}

// Writes palette, then pixels, as plain text. The same layout is the input file of the Python
// script and the form its output is compared in, so a change here, even in spacing, needs the same
// change in the script.
std::string describe(const PngImage& r) {
    std::ostringstream s;
    s << "pal " << r.nPal << "\n";
    for (int i = 0; i < r.nPal; i++)
        s << (int)r.rgb[3 * i] << " " << (int)r.rgb[3 * i + 1] << " " << (int)r.rgb[3 * i + 2] << " "
          << (i < r.nAlpha ? (int)r.alpha[i] : 255) << "\n";
    s << "px\n";
    for (int i = 0; i < r.w * r.h; i++) s << (i ? " " : "") << (int)r.px[i];
    s << "\n";
    return s.str();
}

// The generator has a fixed seed and the standard defines its sequence, so each run tests the same
// pictures. Adding a case in the middle changes the random pictures of those after it.
TEST(PaReduce, MatchesAPython3WardMerge) {
    TempDir d;
    std::mt19937 rng(1234);
    // clear is how many times a random entry is made transparent, so it is an upper limit: two
    // draws may hit the same entry. A small spread leaves few values for red and green; with 3,
    // green is 0, 40 or 80.
    const struct {
        int colours, most, clear, spread;
    } cases[] = {{17, 16, 0, 256}, {40, 16, 2, 256}, {256, 16, 1, 256}, {64, 4, 0, 256}, {30, 16, 0, 3}, {20, 8, 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colours);
        std::vector<FixRgba> pal;
        for (int i = 0; i < c.colours; i++)
            pal.push_back({(uint8_t)(rng() % c.spread * (255 / c.spread)), (uint8_t)(rng() % c.spread * 40 % 256),
                           (uint8_t)(rng() % 256), 255});
        for (int k = 0; k < c.clear; k++) pal[rng() % c.colours][3] = 0;
        std::vector<uint8_t> px(24 * 20);
        for (auto& v : px) v = (uint8_t)(rng() % c.colours);
        Pic p = picture(pal, px, 24);
        PngImage r;
        ASSERT_EQ(paReduce(&p.img, &r, c.most), 0);
        EXPECT_LE(r.nPal, c.most);
        // The depth stays 4 bits even when the limit is 4 or 8 colours.
        EXPECT_EQ(r.depth, 4);
        const std::string in = d.file("in.txt");
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before Python opens it.
        std::ofstream(in) << describe(p.img);
        std::string want;
        ASSERT_EQ(codec_test::run("/usr/bin/python3 " QZK_SOURCE_DIR "/tests/pc/shim/partner_art_reference.py " + in +
                                      " " + std::to_string(c.most),
                                  &want),
                  0)
            << want;
        EXPECT_EQ(describe(r), want);
        pngImageFree(&r);
    }
}

TEST(PaReduce, TiesTransparencyAndRefusals) {
    PngImage r;
    // Two equal colours merge first, whatever their distance to the rest.
    Pic eq = picture({{10, 10, 10, 255}, {200, 0, 0, 255}, {10, 10, 10, 255}, {0, 0, 200, 255}}, {0, 1, 2, 3}, 4);
    // Entries 0 and 2 become one and the palette closes up, so old entry 3 is now 2 and the pixels
    // 0 1 2 3 read 0 1 0 2.
    ASSERT_EQ(paReduce(&eq.img, &r, 3), 0);
    EXPECT_EQ(describe(r), "pal 3\n10 10 10 255\n200 0 0 255\n0 0 200 255\npx\n0 1 0 2\n");
    pngImageFree(&r);
    // Pairs (0,1) and (1,2) cost the same: the lowest pair merges.
    Pic tie = picture({{0, 0, 0, 255}, {10, 0, 0, 255}, {20, 0, 0, 255}}, {0, 1, 2}, 3);
    // Each colour has one pixel, so both neighbouring pairs lie 10 apart with equal weight.
    // Merging 0 and 1 gives their mean, red 5; merging 1 and 2 would have given 0 and 15.
    ASSERT_EQ(paReduce(&tie.img, &r, 2), 0);
    EXPECT_EQ(describe(r), "pal 2\n5 0 0 255\n20 0 0 255\npx\n0 0 1\n");
    pngImageFree(&r);
    // 17 opaque colours and a transparent one: 15 opaque entries after entry 0.
    std::vector<FixRgba> pal = greys(17);
    pal.push_back({1, 2, 3, 0});
    std::vector<uint8_t> px;
    for (int i = 0; i < 18; i++) px.push_back((uint8_t)i);
    Pic clear = picture(pal, px, 18);
    // The transparent colour moves from index 17 to entry 0 and keeps its RGB value, here red 1.
    // The 17 opaque colours share entries 1 to 15, so no opaque pixel may end up at 0.
    ASSERT_EQ(paReduce(&clear.img, &r, 16), 0);
    EXPECT_EQ(r.nPal, 16);
    EXPECT_EQ(r.nAlpha, 1);
    EXPECT_EQ(r.alpha[0], 0);
    EXPECT_EQ(r.rgb[0], 1);
    EXPECT_EQ(r.px[17], 0);
    for (int i = 0; i < 17; i++) EXPECT_GE(r.px[i], 1);
    pngImageFree(&r);
    EXPECT_EQ(paReduce(&clear.img, &r, 1), -1);  // no room for opaque colours
    EXPECT_EQ(paReduce(&clear.img, &r, 0), -1);
    // Index 2 in a palette of two is refused, as is a picture without pixels just below.
    Pic past = picture(greys(2), {0, 1, 2}, 3);
    EXPECT_EQ(paReduce(&past.img, &r, 16), -1);
    Pic empty = picture(greys(2), {}, 1);
    EXPECT_EQ(paReduce(&empty.img, &r, 16), -1);
}

// Beyond one cell there are 2n - 2 steps, as the two end cells are not repeated: three cells run 0
// 1 2 1 and start over. Steps outside that range show cell 0. paNext counts steps, not cells, so
// with three cells step 3 is still valid and wraps to 0.
TEST(PaAnim, StepsGoForthAndBack) {
    EXPECT_EQ(paSteps(0), 0);
    EXPECT_EQ(paSteps(1), 1);
    EXPECT_EQ(paSteps(3), 4);
    std::vector<int> cells;
    for (int s = 0; s < 4; s++) cells.push_back(paCellAt(3, s));
    EXPECT_EQ(cells, (std::vector<int>{0, 1, 2, 1}));
    EXPECT_EQ(paCellAt(3, 4), 0);
    EXPECT_EQ(paCellAt(3, -1), 0);
    EXPECT_EQ(paNext(3, 2), 3);
    EXPECT_EQ(paNext(3, 3), 0);
    EXPECT_EQ(paNext(1, 0), 0);
}

class PartnerArtTest : public ::testing::Test {
  protected:
    // Loaded art is shared by the whole process, so it is cleared before and after each test.
    // initSpriteDrawer must come before the two setters: they take no drawer argument, and their
    // values land in the one just initialised.
    void SetUp() override {
        pcPartnerArtsReset();
        layer = packetTestLayer(0x2000);
        initSpriteDrawer(&drawer);
        spriteDrawerSetTexture(320, 0);
        spriteDrawerSetLayerId(0x2000, 1);
    }
    void TearDown() override {
        pcPartnerArtsReset();
        packetTestTearDown();
    }
    std::string file(const char* name, const std::vector<uint8_t>& bytes) {
        writeFile(dir.file(name), bytes);
        return dir.file(name);
    }
    // Returns what the loader printed to stderr and leaves its result in rc, so a test reads rc
    // after the call. Both matter: a duplicate or a disc partner is refused with rc -1 but no
    // text.
    std::string load(int partner, const std::string& path, bool icon = false) {
        testing::internal::CaptureStderr();
        rc = icon ? pcPartnerIconLoad(partner, path.c_str(), "m:quellit")
                  : pcPartnerArtLoad(partner, path.c_str(), "m:quellit");
        return testing::internal::GetCapturedStderr();
    }
    TempDir dir;
    Layer* layer = nullptr;
    SpriteDrawer drawer;
    int rc = 0;
};

// Takes x and w in 16-bit halfwords, not pixels. StoreImage only queues the copy; DrawSync(0)
// waits until it is done, and without it the buffer could be read too early.
std::vector<uint16_t> vram(int x, int y, int w, int h) {
    std::vector<uint16_t> px((size_t)w * h);
    RECT r = {(int16_t)x, (int16_t)y, (int16_t)w, (int16_t)h};
    StoreImage(&r, px.data());
    DrawSync(0);
    return px;
}

SPRT sprtOf(const Packet& p) {
    SPRT s;
    memcpy(&s, p.tag, sizeof s);
    return s;
}

TEST_F(PartnerArtTest, LoadUploadAndDraw) {
    // The colour is the cell number plus the row, modulo 5, so one halfword read back from video
    // memory shows which cell and row it came from.
    const std::string portrait =
        file("portrait.png", fixIndexedPngOf(96, 32, greys(5), [](int x, int y) { return (x / 32 + y) % 5; }));
    std::string log = load(8, portrait);
    EXPECT_EQ(rc, 0) << log;
    EXPECT_EQ(log, "");
    EXPECT_EQ(pcPartnerArtSteps(8), 4);
    // A second portrait for the same partner is refused quietly; the first stays.
    const std::string other = file("other.png", fixIndexedPngOf(32, 32, greys(2), [](int, int) { return 1; }));
    EXPECT_EQ(load(8, other), "");
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(pcPartnerArtSteps(8), 4);
    // Disc partners and indexes past 255 have no art of their own.
    EXPECT_EQ(load(7, other), "");
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(load(256, other), "");
    EXPECT_EQ(rc, -1);

    // An icon of 256 colours is reduced, and says so.
    std::vector<FixRgba> many;
    for (int i = 0; i < 256; i++) many.push_back({(uint8_t)i, (uint8_t)(i * 3), (uint8_t)(255 - i), 255});
    // Numbers the pixels down each column. There are 44 * 28 = 1232 of them, so all 256 colours
    // are used and the reducer has real work.
    const std::string icon = file("icon.png", fixIndexedPngOf(44, 28, many, [](int x, int y) { return (x * 28 + y) % 256; }));
    log = load(8, icon, true);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(log, "[partners] icon " + icon + " of m:quellit: 256 colours reduced to 16 (a 4-bit palette holds 16)\n");

    // Upload: the portrait's palette at the first palette slot, its image at the first slot.
    pcPartnerArtsUpload();
    const std::vector<uint16_t> clut = vram(0, 480, 16, 1);
    // Colour 1 of greys is (7, 254, 3). Shifted down to five bits each it is 0, 31 and 0, which
    // makes 0x03E0.
    EXPECT_EQ(clut[1], (uint16_t)((7 >> 3) | (254 >> 3) << 5 | (3 >> 3) << 10));
    // 24 halfwords are the 96 pixels of a row, so index 24 + 8 below is row 1, cell 1: colour 1 +
    // 1 = 2, four times in a halfword.
    const std::vector<uint16_t> img = vram(0, 256, 24, 32);
    EXPECT_EQ(img[0], 0x0000);     // cell 0, row 0: colour 0
    EXPECT_EQ(img[8], 0x1111);     // cell 1 starts at halfword 8: colour 1
    EXPECT_EQ(img[24 + 8], 0x2222);  // row 1 of cell 1
    const std::vector<uint16_t> iconClut = vram(16, 480, 16, 1);
    EXPECT_NE(iconClut[0] | iconClut[1], 0);

    // Drawing: step 3 shows cell 1, 2 right and 2 down of the place; the
    // drawer's texture page comes back afterwards.
    EXPECT_EQ(pcPartnerArtDraw(&drawer, 8, 3, 100, 50), 1);
    // 0x64 is the packet code of a textured sprite of free size, the SPRT that sprtOf copies out.
    std::vector<Packet> sprites = packetsWithCode(packetChain(layer, 1), 0x64);
    ASSERT_EQ(sprites.size(), 1u);
    SPRT s = sprtOf(sprites[0]);
    EXPECT_EQ(s.x0, 102);
    EXPECT_EQ(s.y0, 52);
    // Cell 1 starts 32 pixels into the strip.
    EXPECT_EQ(s.u0, 32);
    EXPECT_EQ(s.v0, 0);
    EXPECT_EQ(s.w, 32);
    // A palette id is y * 64 + x / 16. The portrait's palette at (0, 480) adds 0, the icon's at
    // (16, 480) adds 1.
    EXPECT_EQ(s.clut, 480 * 64 + 0);
    EXPECT_EQ(drawer.tpageX, 320);
    EXPECT_EQ(drawer.clutX, 320);
    packetTestEndFrame(layer);

    // The icon stands where the menu sheet's frame 4 puts its first part.
    const std::vector<uint8_t> menuSheet = buildSpriteSheet({{0, 0, 44, 28, 0, 0, 0}}, {{4, 0, -1, {{0, 6, -3}}}});
    EXPECT_EQ(pcPartnerIconDraw(&drawer, menuSheet.data(), 4, 8, 10, 20), 1);
    sprites = packetsWithCode(packetChain(layer, 1), 0x64);
    ASSERT_EQ(sprites.size(), 1u);
    s = sprtOf(sprites[0]);
    EXPECT_EQ(s.x0, 16);
    EXPECT_EQ(s.y0, 17);
    EXPECT_EQ(s.w, 44);
    EXPECT_EQ(s.h, 28);
    EXPECT_EQ(s.clut, 480 * 64 + 1);
    packetTestEndFrame(layer);
    // Partner 9 has no icon loaded, so the drawer reports 0.
    EXPECT_EQ(pcPartnerIconDraw(&drawer, menuSheet.data(), 4, 9, 10, 20), 0);

    // Own steps for partner 8; the game's animation for the others.
    EXPECT_EQ(pcPartnerStepNext(8, 2), 3);
    EXPECT_EQ(pcPartnerStepNext(8, 3), 0);
    for (int step = 0; step < PARTNER_ANIM_FRAMES; step++) EXPECT_EQ(pcPartnerStepNext(2, step), pcPartnerAnimNext(2, step));
    EXPECT_EQ(pcPartnerArtDraw(&drawer, 9, 0, 0, 0), 0);

    pcPartnerArtsReset();
    EXPECT_EQ(pcPartnerArtSteps(8), 0);
}

TEST_F(PartnerArtTest, RefusalsLeaveTheBaseArt) {
    const std::string bad = file("bad.png", {1, 2, 3});
    std::string log = load(9, dir.file("none.png"));
    EXPECT_EQ(log, "[partners] art " + dir.file("none.png") +
                       " of m:quellit rejected: cannot read it; the base's art stands in\n");
    log = load(9, bad, true);
    // rfind at position 0 tests how the line begins. The reason in the middle is left open; only
    // the start and the closing phrase are fixed.
    EXPECT_EQ(log.rfind("[partners] icon " + bad + " of m:quellit rejected: ", 0), 0u) << log;
    EXPECT_NE(log.find("; the base's icon stands in\n"), std::string::npos) << log;
    const std::string wide = file("wide.png", fixIndexedPngOf(48, 32, greys(2), [](int, int) { return 0; }));
    log = load(9, wide);
    EXPECT_EQ(log, "[partners] art " + wide +
                       " of m:quellit rejected: the width must be 1 to 8 cells of 32 pixels, not 48; the base's art "
                       "stands in\n");
    EXPECT_EQ(pcPartnerArtSteps(9), 0);

    // 256x32 strips: seven shelves of 32 rows on each of five pages.
    const std::string strip = file("strip.png", fixIndexedPngOf(256, 32, greys(2), [](int, int) { return 1; }));
    // A strip of 256 pixels is 64 halfwords and fills a shelf. Seven shelves take 224 rows, from
    // 256 up to the palettes at 480, and 5 * 7 = 35 strips fit. Partners 8 to 42 use them all, so
    // 43 is refused.
    for (int p = 8; p < 8 + 35; p++) {
        log = load(p, strip);
        ASSERT_EQ(rc, 0) << p << log;
    }
    log = load(8 + 35, strip);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(log, "[partners] art " + strip +
                       " of m:quellit rejected: the port's VRAM band has no room left; the base's art stands in\n");
    EXPECT_EQ(pcPartnerArtSteps(8 + 35), 0);
}

}  // namespace
