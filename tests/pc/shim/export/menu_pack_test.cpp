// The piece packer: edited data-folder and mod pieces patched into a
// screen's pages and palettes as it loads (checked against a python3 model),
// equal re-saves, colour reduction, short palettes, the colour rules, layer
// priority and conflicts, pages of another size, and 8-bit stage palettes.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "pc/shim/codec_tools.h"
#include "fixtures/gfx/sprite_sheet.h"
#include "fixtures/images_fixture.h"
#include "fixtures/mods_fixture.h"
#include "pc/manifest.h"
#include "pc/menu_export.h"
#include "pc/menu_pack.h"
#include "pc/mod_overrides.h"
#include "pc/mods.h"
#include "pc/png_read.h"
#include "pc/png_write.h"

namespace {

using codec_test::run;
using codec_test::TempDir;
using codec_test::writeFile;
using Bytes = std::vector<uint8_t>;

// Bit 15 is clear throughout except at column 2 of row 15, which is entry 2 of the palette at
// column 0. That lets the tests tell a kept bit 15 from one the packer set itself.
uint16_t packHw(int k, int r, int c) {
    if (r == 15 && c == 2) return 0x8421;  // a disc colour with bit 15 set
    return (uint16_t)((k * 4099 + r * 131 + c * 91) & 0x7FFF);
}

ImgBytes packScreenFile() {
    std::vector<ImgBytes> pages;
    for (int k = 0; k < 4; k++) {
        std::vector<uint16_t> px;
        for (int r = 0; r < 16; r++)
            for (int c = 0; c < 64; c++) px.push_back(packHw(k, r, c));
        pages.push_back(imgFixTim(2, 64, 16, px));
    }
    return imgFixTable(pages);
}

// f000p00: 4-bit, u 4, v 1, 6 x 3, palette row 15; f001p00: 8-bit at u 130,
// palette row 14; f002p00: f000p00's rectangle with palette row 16 - 1 + 1.
ImgBytes packScreenSheet() {
    // Parts 0 and 2 are one rectangle under two palettes: part 2 names row 14, and its frame's
    // offset of 1 makes it 15, at columns 16 to 31. So f000p00 and f002p00 write the same pixels
    // but not the same colours, which the conflict test needs. An 8-bit page is 128 pixels wide,
    // so u 130 is pixel 2 of page 1.
    return imgFixSheetFile({{4, 1, 6, 3, 0, 15, 0}, {130, 2, 4, 2, 0, 14, 1}, {4, 1, 6, 3, 16, 14, 0}},
                           {{0, 0, -1, {{0, 0, 0}}}, {1, 0, -1, {{1, 0, 0}}}, {2, 1, -1, {{2, 0, 0}}}});
}

// An indexed picture open for editing: px has one byte per pixel whatever the depth, rgb three
// bytes per palette entry, and alpha may be shorter than the palette, or empty for fully opaque.
struct Png {
    int w, h, depth;
    std::vector<uint8_t> px;
    std::vector<uint8_t> rgb, alpha;
    // The writer allocates the buffer and leaves it to the caller, so it is freed once copied. The
    // palette's length comes from rgb.size() / 3, so a test that shortens rgb must keep px below
    // the new count.
    Bytes encode() const {
        uint8_t* out = nullptr;
        size_t len = 0;
        pngWriteIndexed(px.data(), w, h, depth, rgb.data(), (int)rgb.size() / 3, alpha.empty() ? nullptr : alpha.data(),
                        (int)alpha.size(), &out, &len);
        Bytes b(out, out + len);
        free(out);
        return b;
    }
};

int packCollect(void* ctx, const char* rel, const uint8_t* b, size_t n) {
    (*static_cast<std::map<std::string, Bytes>*>(ctx))[rel] = Bytes(b, b + n);
    return 0;
}

// The disc's own piece as an editable picture.
Png discPiece(const char* file, const ImgBytes& sheet = packScreenSheet()) {
    // Runs the real exporter and reads its PNG back, so an unedited result is a piece the packer
    // finds equal to the disc.
    const ImgBytes image = packScreenFile();
    std::map<std::string, Bytes> out;
    menuScreenExport("stmcrd", "AAA/DAT/SCREEN/STMCRDTM.BIN", "AAA/DAT/SCREEN/STMCRDCS.BIN", image.data(),
                     image.size(), sheet.data(), sheet.size(), packCollect, &out, nullptr);
    PngImage p;
    const Bytes& b = out[file];
    EXPECT_EQ(pngReadIndexed(b.data(), b.size(), &p, nullptr, 0), 0) << file;
    // More than 16 palette entries means an 8-bit piece. The vectors copy out of p, so this has to
    // come before pngImageFree.
    Png r = {p.w, p.h, p.nPal > 16 ? 8 : 4, Bytes(p.px, p.px + (size_t)p.w * p.h), Bytes(p.rgb, p.rgb + 3 * p.nPal),
             Bytes(p.alpha, p.alpha + p.nAlpha)};
    pngImageFree(&p);
    return r;
}

// Links a walk over the untouched file to the copy being patched. Both have the same layout, so a
// TIM's offset from base is valid in copy, and patched bytes cannot steer the walk.
struct Walk {
    const uint8_t* base;
    Bytes* copy;
    int changed;
};

int onTim(void* ctx, const int* chain, int depth, const uint8_t* tim, size_t len) {
    Walk* w = static_cast<Walk*>(ctx);
    w->changed += menuPackPatch(chain, depth, w->copy->data() + (tim - w->base), len);
    return 0;
}

// Gives a test its own data and mods folders below root and joins the packer to them. load()
// gathers stderr in log and the packer's totals in st.
class MenuPack : public ::testing::Test {
  protected:
    TempDir root;
    std::string data, mods, log;
    MenuPackStats st{};

    void SetUp() override {
        data = root.path + "/data";
        mods = root.path + "/mods";
        tdMakeDirs((data + "/menus/stmcrd").c_str());
        assetSetData(data.c_str());
        menuPackStart();
    }
    // These settings are process-wide, and one left behind would leak into the next test.
    void TearDown() override {
        menuPackReset();
        modsFixtureReset();
        assetSetData(nullptr);
    }
    // layerDir is the data folder or one mod's folder; both have the same menus/stmcrd layout. A
    // second put under the same name replaces the first.
    void put(const std::string& layerDir, const char* file, const Bytes& png) {
        tdMakeDirs((layerDir + "/menus/stmcrd").c_str());
        writeFile(layerDir + "/menus/stmcrd/" + file, png);
    }
    // Loads the screen through the packer: the patched copy (the disc's bytes
    // when nothing was planned).
    Bytes load(int* began = nullptr, int stage = 0, const ImgBytes& sheet = packScreenSheet()) {
        // The calls keep a fixed order: begin plans from the whole image and sheet, the walk then
        // patches TIM by TIM, and end closes the plan.
        const ImgBytes image = packScreenFile();
        Bytes copy = image;
        const PackSource src = {"menus", "menus", "stmcrd", "stmcrd", stage};
        testing::internal::CaptureStderr();
        const int b = menuPackBegin(&src, image.data(), image.size(), sheet.data(), sheet.size());
        Walk w = {image.data(), &copy, 0};
        // Without a plan nothing is walked, so the copy stays byte for byte the disc's.
        if (b) imgWalk(image.data(), image.size(), onTim, &w);
        menuPackEnd();
        log += testing::internal::GetCapturedStderr();
        if (began) *began = b;
        menuPackTotals(&st);
        return copy;
    }
};

// Models f000p00 alone: u 4, v 1, 6 x 3, palette at column 0 of row 15. The fourth argument lists
// the pages' pixel offsets. A pixel replaces one nibble, low one first: u 5 is halfword 1, bits 4
// to 7. Colours drop their low 3 bits. Alpha 0 is stored as 0 and opaque black as 0x8000, since 0
// would mean transparent; other colours keep the disc's bit 15.
const char kPackModel[] = R"PY(
import sys
from PIL import Image
src, png, out = sys.argv[1], sys.argv[2], sys.argv[3]
offs = [int(x) for x in sys.argv[4].split(",")]
b = bytearray(open(src, "rb").read())
im = Image.open(png)
px = list(im.getdata())
pal = im.getpalette()
trns = im.info.get("transparency", b"")
def h16(k, r, c):
    at = offs[k] + 2 * (r * 64 + c)
    return at, b[at] | b[at + 1] << 8
u0, v0, w, h = 4, 1, 6, 3
for y in range(h):
    for x in range(w):
        u = u0 + x
        at, v = h16(u // 256, v0 + y, (u % 256) // 4)
        s = (u % 4) * 4
        v = (v & ~(15 << s)) | (px[y * w + x] << s)
        b[at], b[at + 1] = v & 255, v >> 8
n = len(pal) // 3 if len(pal) // 3 < 16 else 16
for i in range(n):
    at, old = h16(0, 15, i)
    a = (trns[i] if i < len(trns) else 255) if isinstance(trns, bytes) else (0 if trns == i else 255)
    r, g, bl = pal[3 * i:3 * i + 3]
    if a == 0: v = 0
    else:
        v = (r >> 3) | (g >> 3) << 5 | (bl >> 3) << 10
        v = 0x8000 if v == 0 else v | (old & 0x8000)
    b[at], b[at + 1] = v & 255, v >> 8
open(out, "wb").write(b)
)PY";

// Byte offsets of the TIMs' pixel data in file order, so offs[k] belongs to page k. The halfword
// at row r, column c of a page is at offs[k] + 2 * (r * 64 + c).
std::vector<size_t> pageOffsets(const ImgBytes& file) {
    struct Ctx {
        const uint8_t* base;
        std::vector<size_t> offs;
    } c = {file.data(), {}};
    imgWalk(file.data(), file.size(),
            [](void* ctx, const int*, int, const uint8_t* tim, size_t len) {
                Ctx* c = static_cast<Ctx*>(ctx);
                ImgTim t;
                if (imgTimParse(tim, len, &t) == 0) c->offs.push_back((size_t)(t.img - c->base));
                return 0;
            },
            &c);
    return c.offs;
}

TEST_F(MenuPack, AnEditedPiecePatchesWhatAPythonModelComputes) {
    Png p = discPiece("f000p00.png");
    // Moves every third index by 5, wrapping in 4 bits: 14 becomes 19 & 15 = 3.
    for (size_t i = 0; i < p.px.size(); i += 3) p.px[i] = (uint8_t)((p.px[i] + 5) & 15);
    p.rgb[3] = 0, p.rgb[4] = 0, p.rgb[5] = 0;  // entry 1 black
    p.rgb[6] = 200, p.rgb[7] = 16, p.rgb[8] = 8;  // entry 2 keeps the disc's bit 15
    p.alpha.assign(16, 255);
    p.alpha[3] = 0;
    const Bytes png = p.encode();
    put(data, "f000p00.png", png);
    int began = 0;
    const Bytes got = load(&began);
    EXPECT_EQ(began, 1);
    EXPECT_NE(log.find("override stmcrd/f000p00.png (pixels and colours) from data (edited)\n"), std::string::npos)
        << log;
    const std::string py = codec_test::pythonWith("PIL");
    if (py.empty()) GTEST_SKIP() << "no python3 with Pillow";
    const ImgBytes disc = packScreenFile();
    writeFile(root.path + "/disc.bin", disc);
    writeFile(root.path + "/edit.png", png);
    writeFile(root.path + "/model.py", std::string(kPackModel));
    std::string offs;
    for (size_t o : pageOffsets(disc)) offs += (offs.empty() ? "" : ",") + std::to_string(o);
    std::string said;
    ASSERT_EQ(run(py + " " + root.path + "/model.py " + root.path + "/disc.bin " + root.path + "/edit.png " +
                      root.path + "/want.bin " + offs,
                  &said),
              0)
        << said;
    const Bytes want = codec_test::readFile(root.path + "/want.bin");
    ASSERT_EQ(got.size(), want.size());
    // Comparing the whole file also shows that nothing outside the piece and its palette was
    // touched. The first difference ends the test with its offset.
    for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], want[i]) << "byte " << i;
    // Row 15 starts 2 * 15 * 64 = 1920 bytes into page 0, and entry i is 2 * i further. Entry 2
    // works out to 25 | 2 << 5 | 1 << 10 = 0x0459, or 0x8459 with the disc's bit 15.
    const size_t pal = pageOffsets(disc)[0] + 2 * (15 * 64);
    EXPECT_EQ(got[pal + 2] | got[pal + 3] << 8, 0x8000);      // black
    EXPECT_EQ(got[pal + 4] | got[pal + 5] << 8, 0x8000 | (200 >> 3) | (16 >> 3) << 5 | (8 >> 3) << 10);
    EXPECT_EQ(got[pal + 6] | got[pal + 7] << 8, 0x0000);      // transparent
}

// A piece's palette is the menu's: a piece whose colours differ from it
// recolours the other pieces drawn with that palette, which is said with how
// many and how much of the menu; new pixels alone, or a palette of its own
// place, say nothing.
TEST_F(MenuPack, APiecesColoursThatRecolourOtherPiecesAreSaid) {
    // f000p00 (6 x 3) and f001p00 (2 x 2) share the palette at column 0, row
    // 15; f002p00 (1 x 1) has the one at column 16.
    const ImgBytes sheet = imgFixSheetFile({{4, 1, 6, 3, 0, 15, 0}, {20, 1, 2, 2, 0, 15, 0}, {40, 1, 1, 1, 16, 15, 0}},
                                           {{0, 0, -1, {{0, 0, 0}}}, {1, 0, -1, {{1, 0, 0}}}, {2, 0, -1, {{2, 0, 0}}}});
    const std::string tail = ": a piece's palette is the menu's, to change its colours alone give it the menu's "
                             "palette\n";
    // The brackets hold the pixels of the other pieces against the edited piece's own: 4 against 6
    // x 3 = 18 when f000p00 is edited, 18 against 4 the other way round.
    const struct {
        const char* file;
        bool colour, pixels;
        std::string said;  // "" for nothing
    } cases[] = {
        {"f000p00.png", true, false,
         "recolours 1 other piece of stmcrd drawn with the palette at column 0, row 15 (4 pixels, against its own 18)"},
        {"f001p00.png", true, true,
         "recolours 1 other piece of stmcrd drawn with the palette at column 0, row 15 (18 pixels, against its own 4)"},
        {"f000p00.png", false, true, ""},
        {"f002p00.png", true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.colour ? " colour" : "") + (c.pixels ? " pixels" : ""));
        Png p = discPiece(c.file, sheet);
        // Flips the top bit of entry 1's red, a change that survives the cut to 5 bits per
        // channel.
        if (c.colour) p.rgb[3] = (uint8_t)(p.rgb[3] ^ 0x80);
        if (c.pixels) p.px[0] = (uint8_t)((p.px[0] + 1) & 15);
        put(data, c.file, p.encode());
        log.clear();
        load(nullptr, 0, sheet);
        const std::string line = data + "/menus/stmcrd/" + c.file + ": its palette differs from the menu's and " +
                                 c.said + tail;
        if (c.said.empty())
            EXPECT_EQ(log.find("its palette differs"), std::string::npos) << log;
        else
            EXPECT_NE(log.find(line), std::string::npos) << line << log;
        // The message is a notice, not a refusal: the piece is applied in all four cases.
        EXPECT_NE(log.find(std::string("override stmcrd/") + c.file), std::string::npos) << log;
        std::remove((data + "/menus/stmcrd/" + c.file).c_str());
    }
}

TEST_F(MenuPack, EqualReSavesReductionAndShortPalettes) {
    put(data, "f000p00.png", discPiece("f000p00.png").encode());
    int began = 1;
    EXPECT_EQ(load(&began), packScreenFile());
    EXPECT_EQ(began, 0);
    EXPECT_EQ(st.equal, 1);
    EXPECT_EQ(st.pieces, 1);

    // 40 colours for a 4-bit piece: reduced to 16 and logged.
    Png many = discPiece("f000p00.png");
    // A 4-bit PNG cannot hold 40 entries, so this one is saved as 8-bit though the piece is 4-bit.
    many.depth = 8;
    many.rgb.clear();
    for (int i = 0; i < 40; i++) many.rgb.insert(many.rgb.end(), {(uint8_t)(i * 6), (uint8_t)(255 - i * 6), 99});
    // The piece has 18 pixels, so indices 0 to 17 are used; the logged 40 is the palette's length,
    // not the number of colours in use.
    for (size_t i = 0; i < many.px.size(); i++) many.px[i] = (uint8_t)(i % 40);
    many.alpha.clear();
    put(data, "f000p00.png", many.encode());
    load();
    EXPECT_NE(log.find("/menus/stmcrd/f000p00.png: 40 colours reduced to 16\n"), std::string::npos) << log;
    EXPECT_EQ(st.reduced, 1);
    remove((data + "/menus/stmcrd/f000p00.png").c_str());

    // A 5-entry palette for the 8-bit piece replaces entries 0-4 only.
    Png five = discPiece("f001p00.png");
    // 15 bytes are five entries of 248 per channel, which is 31 after the shift, or 0x7FFF. The
    // indices are folded into 0 to 4 to stay within that palette.
    five.rgb.assign(15, 248);
    for (uint8_t& v : five.px) v = (uint8_t)(v % 5);
    five.alpha.clear();
    put(data, "f001p00.png", five.encode());
    const Bytes got = load();
    const ImgBytes disc = packScreenFile();
    const std::vector<size_t> offs = pageOffsets(disc);
    for (int i = 0; i < 256; i++) {
        // A 256-entry palette runs across the four pages, 64 entries on each: entry 200 is page 3,
        // column 8 of row 14.
        const size_t at = offs[(size_t)i / 64] + 2 * (14 * 64 + (size_t)i % 64);
        const int v = got[at] | got[at + 1] << 8, was = disc[at] | disc[at + 1] << 8;
        EXPECT_EQ(v, i < 5 ? 0x7FFF | (was & 0x8000) : was) << i;
    }
}

TEST_F(MenuPack, LaterModWinsShadowedAndStrayFilesAreReported) {
    modsFixtureAdd(mods, "a");
    modsFixtureAdd(mods, "b");
    Png pa = discPiece("f000p00.png"), pb = pa;
    for (uint8_t& v : pa.px) v = 1;
    for (uint8_t& v : pb.px) v = 2;
    put(mods + "/a", "f000p00.png", pa.encode());
    put(mods + "/b", "f000p00.png", pb.encode());
    // Three files that edit no piece: an unknown name, a name one digit short, and the export's
    // own menu.json, which draws no message.
    writeFile(mods + "/a/menus/stmcrd/extra.png", pa.encode());
    writeFile(mods + "/a/menus/stmcrd/f000p0.png", pa.encode());
    writeFile(mods + "/a/menus/stmcrd/menu.json", std::string("{}"));
    ASSERT_EQ(modsFixtureInit(mods, {"a", "b"}), 2);
    menuPackValidating(1);
    const Bytes got = load();
    // u 4 is the low nibble of halfword 1, so the piece's first pixel is at row 1, column 1, 130
    // bytes into the page.
    const size_t at = pageOffsets(packScreenFile())[0] + 2 * (1 * 64 + 1);  // u 4, v 1
    EXPECT_EQ(got[at] & 15, 2);                                           // mod b loads later and wins
    // Said on the ledger of overrides once, by the screen's pass that takes
    // b's piece over a's.
    ASSERT_EQ(modsOverrideCount(), 1);
    EXPECT_STREQ(modsOverrideAt(0)->what, "menus/stmcrd/f000p00.png");
    EXPECT_STREQ(modsOverrideAt(0)->loser, "a");
    EXPECT_STREQ(modsOverrideAt(0)->winner, "b");
    EXPECT_EQ(log.find("f000p00.png ignored"), std::string::npos) << log;
    EXPECT_NE(log.find(mods + "/a/menus/stmcrd/extra.png ignored: no piece of stmcrd is called that (the pieces are "
                              "the files of its piece list)\n"),
              std::string::npos)
        << log;
    // A piece's name typed wrong is named with the piece it is nearest to.
    EXPECT_NE(log.find(mods + "/a/menus/stmcrd/f000p0.png ignored: no piece of stmcrd is called that (did you mean "
                              "\"f000p00.png\"?)\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("menu.json ignored"), std::string::npos) << log;
    // The palette was left as the disc has it, so pixels alone are named.
    EXPECT_NE(log.find("override stmcrd/f000p00.png (pixels) from mods/b\n"), std::string::npos) << log;
}

TEST_F(MenuPack, ConflictsRejectionsAndPagesOfAnotherSize) {
    modsFixtureAdd(mods, "a");
    Png p0 = discPiece("f000p00.png"), p2 = discPiece("f002p00.png");
    // Same rectangle, different indices: 3 from f000p00 and 4 from f002p00 make the conflict, and
    // the 3 read back below shows that the first one won.
    for (uint8_t& v : p0.px) v = 3;
    for (uint8_t& v : p2.px) v = 4;
    put(mods + "/a", "f000p00.png", p0.encode());
    put(mods + "/a", "f002p00.png", p2.encode());
    Png wrong = p0;
    // Fifteen pixels at height 3 make a well-formed 5 x 3 PNG, so it is the size check that
    // rejects it and not the PNG reader.
    wrong.w = 5;
    wrong.px.resize(15);
    put(data, "f001p00.png", wrong.encode());
    ASSERT_EQ(modsFixtureInit(mods, {"a"}), 1);
    const Bytes got = load();
    EXPECT_EQ(st.conflicts, 1);
    EXPECT_EQ(st.rejected, 1);
    EXPECT_NE(log.find("/menus/stmcrd/f001p00.png rejected: size 5x3, the piece is 4x2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("stmcrd: f000p00.png (mods/a) and f002p00.png (mods/a) disagree about the pixels of the same "
                       "rectangle; the first, f000p00.png, is written\n"),
              std::string::npos)
        << log;
    const size_t at = pageOffsets(packScreenFile())[0] + 2 * (1 * 64 + 1);
    EXPECT_EQ(got[at] & 15, 3);

    // A page TIM of another size than the pages found is left alone.
    const ImgBytes image = packScreenFile(), sheet = packScreenSheet();
    // begin is called directly, not through load(), so that a TIM of the test's choice can be
    // passed while the plan is open.
    const PackSource src = {"menus", "menus", "stmcrd", "stmcrd", 0};
    testing::internal::CaptureStderr();
    ASSERT_EQ(menuPackBegin(&src, image.data(), image.size(), sheet.data(), sheet.size()), 1);
    // It is passed at chain {0}, the place of page 0, but is 32 halfwords wide instead of 64, so
    // offsets planned for the page do not fit it.
    ImgBytes other = imgFixTim(2, 32, 16, std::vector<uint16_t>(32 * 16, 0x1234));
    const ImgBytes before = other;
    const int chain[1] = {0};
    EXPECT_EQ(menuPackPatch(chain, 1, other.data(), other.size()), 0);
    EXPECT_EQ(other, before);
    menuPackEnd();
    testing::internal::GetCapturedStderr();
}

TEST_F(MenuPack, TheMenuHookTakesScreensOnlyWithASheetAndALayer) {
    put(data, "f000p00.png", [] {
        Png p = discPiece("f000p00.png");
        // Changes one pixel, since a piece equal to the disc's would leave begin with nothing to
        // plan and return 0.
        p.px[0] ^= 1;
        return p.encode();
    }());
    const ImgMenuHooks* h = imgGetMenuHooks();
    ASSERT_NE(h->begin, nullptr);
    const ImgBytes image = packScreenFile(), sheet = packScreenSheet();
    testing::internal::CaptureStderr();
    // The first call has no sheet and the second is not a screen path. The edited piece is in
    // place for all three, so the refusals come from the arguments. Just the accepted begin is
    // followed by end.
    EXPECT_EQ(h->begin("AAA/DAT/SCREEN/STMCRDTM.BIN", image.data(), image.size(), nullptr, 0), 0);
    EXPECT_EQ(h->begin("AAA/DAT/FIELD/STMCRDTM.BIN", image.data(), image.size(), sheet.data(), sheet.size()), 0);
    EXPECT_EQ(h->begin("AAA/DAT/SCREEN/STMCRDTM.BIN", image.data(), image.size(), sheet.data(), sheet.size()), 1);
    h->end("AAA/DAT/SCREEN/STMCRDTM.BIN");
    testing::internal::GetCapturedStderr();
    // A piece the export recorded with the same hash is not an edit.
    Png p = discPiece("f000p00.png");
    p.px[0] ^= 1;
    const Bytes png = p.encode();
    char hex[17];
    tdHashHex(tdHash(png.data(), png.size()), hex);
    ExpManifest em;
    expManOpen(&em, "test", (data + "/menus/manifest.json").c_str(), "menus");
    expManSet(&em, "stmcrd/f000p00.png", hex);
    ASSERT_EQ(expManSave(&em, 0), 0);
    expManFree(&em);
    menuPackStart();  // forgets the manifests read so far
    // Both calls pass the same bytes. The first name is recorded with their hash, so the file is
    // the export's own; the second has no record and counts as edited.
    EXPECT_EQ(menuPackDataFileEdited("menus", "menus", "stmcrd/f000p00.png", png.data(), png.size()), 0);
    EXPECT_EQ(menuPackDataFileEdited("menus", "menus", "stmcrd/f001p00.png", png.data(), png.size()), 1);
}

// 8-bit palettes of stage pages live in the CLUT of the MASK file's 8-bit
// image: a stage piece's colours go there, into the CLUT image that holds them.
TEST_F(MenuPack, EightBitStagePalettesGoToTheirClutImage) {
    // Each colour carries its own index and bit 15, so a write to a wrong entry or a lost bit
    // shows at once.
    std::vector<uint16_t> clut;
    for (int i = 0; i < 256; i++) clut.push_back((uint16_t)(0x8000 | i));
    // The first TIM is a plain 16-bit page, the second an 8-bit image with a 256-entry CLUT. The
    // part below names palette row 256, far past the page's 16 rows, so its colours cannot come
    // from the page.
    const ImgBytes mask = imgFixTable({imgFixTim(2, 64, 16, std::vector<uint16_t>(64 * 16, 0x0101)),
                                       imgFixTim(1, 2, 2, {0x0201, 0x0403}, clut, 256, 1)});
    const ImgBytes sheet = imgFixSheetFile({{128, 0, 2, 2, 0, 256, 1}}, {{1, 0, -1, {{0, 0, 0}}}});
    tdMakeDirs((data + "/stages/s202/objects").c_str());
    // The disc's colours, with colour 1 made red.
    Png edit = {2, 2, 8, {0, 1, 1, 0}, Bytes(768, 0), {}};
    uint8_t alpha = 0;
    // Filled from the disc's own colours so that entry 1 is the one difference. The call needs
    // somewhere to put alpha, but it is not used: the picture's empty alpha leaves it opaque.
    for (int i = 0; i < 256; i++) imgColor(clut[(size_t)i], &edit.rgb[3 * (size_t)i], &alpha);
    edit.rgb[3] = 255, edit.rgb[4] = 0, edit.rgb[5] = 0;
    writeFile(data + "/stages/s202/objects/f001p00.png", edit.encode());
    ImgBytes copy = mask;
    const PackSource src = {"stage objects", "stages", "s202", "s202/objects", 1};
    testing::internal::CaptureStderr();
    ASSERT_EQ(menuPackBegin(&src, mask.data(), mask.size(), sheet.data(), sheet.size()), 1);
    Walk w = {mask.data(), &copy, 0};
    imgWalk(mask.data(), mask.size(), onTim, &w);
    menuPackEnd();
    log += testing::internal::GetCapturedStderr();
    EXPECT_GE(w.changed, 1);
    struct Find {
        const uint8_t* base;
        size_t clut = 0;
    } f = {copy.data()};
    imgWalk(copy.data(), copy.size(),
            [](void* ctx, const int*, int, const uint8_t* tim, size_t len) {
                Find* f = static_cast<Find*>(ctx);
                ImgTim t;
                // The 16-bit page has no CLUT and leaves the offset at 0, which the check below
                // takes for not found.
                if (imgTimParse(tim, len, &t) == 0 && t.clut) f->clut = (size_t)(t.clut - f->base);
                return 0;
            },
            &f);
    ASSERT_NE(f.clut, 0u);
    // Entry i is at 2 * i. Red 255 becomes 31, so entry 1 goes from 0x8001 to 0x801F, and its
    // neighbours 0 and 2 show that the write stayed in its place.
    EXPECT_EQ(copy[f.clut + 2] | copy[f.clut + 3] << 8, 0x801F);  // red, the disc's bit 15 kept
    EXPECT_EQ(copy[f.clut] | copy[f.clut + 1] << 8, 0x8000);      // unchanged
    EXPECT_EQ(copy[f.clut + 4] | copy[f.clut + 5] << 8, 0x8002);
}

}  // namespace
