// The partner art packer: loaded portraits and icons written into a menu
// screen's pages (read back cell by cell), the layers and the manifest test
// that decide which files count, and the image layer's hooks.
#include "fixtures/disc_builder.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/partner_fixture.h"
#include "fixtures/png_fixture.h"
#include "pc/ext_chunk_io.h"
#include "pc/images.h"
#include "pc/manifest.h"
#include "pc/mods.h"
#include "pc/partner_art.h"
#include "pc/partner_export.h"
#include "pc/partner_pack.h"
#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Makes a palette of n entries: entry 0 is all zero with alpha 0, the others are opaque. Each
// channel is cast to 8 bits and so wraps past 255. With seed 1, entry 1 is (12, 193, 8); another
// seed changes red and blue and leaves green as it is.
std::vector<FixRgba> colours(int n, int seed) {
    std::vector<FixRgba> pal = {{0, 0, 0, 0}};
    for (int i = 1; i < n; i++)
        pal.push_back({(uint8_t)(i * 11 + seed), (uint8_t)(200 - i * 7), (uint8_t)(i * 5 + 3 * seed), 255});
    return pal;
}

// Index of a pixel is (x / 2 + y + seed) % n, so pixels come in equal pairs and the pattern runs
// diagonally. With n 16 and seed 1, pixel (6, 2) gets index (3 + 2 + 1) % 16 = 6. The seed shifts
// the indices as well as the colours, so two pictures of one size differ in both.
PeBytes art(int w, int h, int n, int seed) {
    return fixIndexedPngOf(w, h, colours(n, seed), [&](int x, int y) { return (x / 2 + y + seed) % n; });
}

// Callback for imgWalk: ctx must point to a vector of PeBytes, which gets a copy of each page's
// bytes in the order of the walk.
int keepPage(void* ctx, const int*, int, const uint8_t* tim, size_t len) {
    ((std::vector<PeBytes>*)ctx)->emplace_back(tim, tim + len);
    return 0;
}

// The memory-card screen of the fixture disc: its sheet file and its pages.
struct McardScreen {
    // Holds the whole file. The direct calls for frames and repacking skip its first 4 bytes,
    // while the patch hook is given all of it.
    PeBytes sheet;
    // The index here is the page number handed to pbRepackPage.
    std::vector<PeBytes> pages;
};
// Builds the pages anew for each call, so a test may overwrite its copy. The result of the walk is
// not checked here; the tests that depend on both pages assert that there are two.
McardScreen mcardScreen() {
    auto files = peFixDiscFiles();
    McardScreen m{files["AAA/DAT/MCARD/STMCRDCS.BIN"], {}};
    imgWalk(files["AAA/DAT/MCARD/STMCRDTM.BIN"].data(), files["AAA/DAT/MCARD/STMCRDTM.BIN"].size(), keepPage,
            &m.pages);
    return m;
}

// The cell or icon of sheet frame id as the export reads it.
bool cellOf(std::vector<PeBytes>& pages, const PeBytes& sheet, int id, std::vector<uint8_t>* idx, uint16_t pal[16]) {
    // Both pages are parsed even for one cell, since texels and palette can lie on different
    // pages: icon frame 40 has its texels on page 1 and its palette on page 0.
    ImgTim t[2];
    PePages pg = {2, {&t[0], &t[1]}};
    for (int k = 0; k < 2; k++) imgTimParse(pages[k].data(), pages[k].size(), &t[k]);
    PeFrame f;
    if (!peSheetFrame(sheet.data() + 4, sheet.size() - 4, id, &f)) return false;
    // One byte for each texel, in rows of f.w, although the page packs them as 4-bit values.
    // Callers therefore read texel (x, y) at y * width + x.
    idx->assign((size_t)f.w * f.h, 0);
    return peArtCell(&pg, &f, idx->data(), pal) == 1;
}

TEST(PartnerPack, RepackedPagesHoldTheArtCellByCell) {
    const McardScreen screen = mcardScreen();
    const PeBytes& sheet = screen.sheet;
    std::vector<PeBytes> pages = screen.pages;
    ASSERT_EQ(pages.size(), 2u);
    // Kept unpatched for two later uses: comparing the cells that must not change, and giving the
    // python model its starting pages.
    const std::vector<PeBytes> before = pages;
    PaArt portrait, icon;
    char why[200];
    const PeBytes pp = art(128, 32, 16, 1), ip = art(44, 28, 5, 2);
    ASSERT_EQ(paFromPngFit(pp.data(), pp.size(), 0, &portrait, nullptr, why, sizeof why), 0) << why;
    ASSERT_EQ(paFromPngFit(ip.data(), ip.size(), 1, &icon, nullptr, why, sizeof why), 0) << why;
    // Zeroed, so partners without a picture have null pointers and add nothing to the counts
    // below.
    PbArt a[8] = {};
    a[3].portrait = &portrait;  // tamblin: four cells, frames 3-6
    a[5].icon = &icon;          // vex: icon frame 40, texels on page 1
    a[6].portrait = &icon;      // an icon given as a portrait is not written
    // Page 0: four cells and their palettes, and the icon's palette.
    EXPECT_EQ(pbRepackPage(pages[0].data(), pages[0].size(), 0, sheet.data() + 4, sheet.size() - 4, a), 9);
    // The icon's texels are the one write here. If the icon set as partner 6's portrait were
    // written too, one of the two counts would be higher.
    EXPECT_EQ(pbRepackPage(pages[1].data(), pages[1].size(), 1, sheet.data() + 4, sheet.size() - 4, a), 1);
    const PeBytes eight(16, 0);
    EXPECT_EQ(pbRepackPage((uint8_t*)eight.data(), eight.size(), 0, sheet.data() + 4, sheet.size() - 4, a), 0);
    std::vector<uint8_t> idx;
    uint16_t pal[16];
    for (int c = 0; c < 4; c++) {
        ASSERT_TRUE(cellOf(pages, sheet, 3 + c, &idx, pal));
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                // Column in the whole 128-pixel picture: column 5 of cell 2 is 5 + 64 = 69.
                const int sx = x + 32 * c;
                // The picture holds four texels in each 16-bit word, the leftmost in the low bits,
                // and rowHw counts words. For sx 69 that is word 17 of the row, shifted right by
                // 4.
                ASSERT_EQ(idx[y * 32 + x], (portrait.img[y * portrait.rowHw + sx / 4] >> (4 * (sx % 4))) & 15)
                    << c << " " << x << "," << y;
            }
        // Every cell of the screen shares palette row 200: the last write holds.
        EXPECT_EQ(memcmp(pal, portrait.pal, sizeof pal), 0);
    }
    ASSERT_TRUE(cellOf(pages, sheet, 40, &idx, pal));
    for (int y = 0; y < 28; y++)
        for (int x = 0; x < 44; x++)
            ASSERT_EQ(idx[y * 44 + x], (icon.img[y * icon.rowHw + x / 4] >> (4 * (x % 4))) & 15) << x << "," << y;
    EXPECT_EQ(memcmp(pal, icon.pal, sizeof pal), 0);
    // The cells of other partners keep their texels.
    std::vector<uint8_t> was;
    std::vector<PeBytes> old = before;
    // Frame 7 follows the portrait's frames 3-6, and frame 41 the icon's frame 40, so a write
    // running over would show here. The indices alone are compared: the cells share a palette row,
    // which the portrait has replaced.
    ASSERT_TRUE(cellOf(pages, sheet, 7, &idx, pal));
    ASSERT_TRUE(cellOf(old, sheet, 7, &was, pal));
    EXPECT_EQ(idx, was);
    ASSERT_TRUE(cellOf(pages, sheet, 41, &idx, pal));
    ASSERT_TRUE(cellOf(old, sheet, 41, &was, pal));
    EXPECT_EQ(idx, was);
    paFree(&portrait);
    paFree(&icon);

    // The same pages composed by python from the sheet, the old pages and the
    // PNGs: texels into their nibbles, the palettes into their rows.
    const std::string dir = discTempDir("partner_pack_model");
    const std::vector<std::pair<std::string, PeBytes>> out = {
        {"sheet.bin", sheet},      {"before0.tim", before[0]}, {"before1.tim", before[1]}, {"after0.tim", pages[0]},
        {"after1.tim", pages[1]}, {"portrait.png", pp},       {"icon.png", ip}};
    for (const auto& [name, bytes] : out) ASSERT_TRUE(discWriteFile(dir + "/" + name, bytes)) << name;
    std::string log;
    // The picture arguments name kind, partner number and file, matching a[3] and a[5] above. A
    // failed check does not end the test, so the folder is still removed.
    EXPECT_TRUE(discRun({"/usr/bin/python3", QZK_SOURCE_DIR "/tests/pc/shim/partner_pack_check.py", dir + "/sheet.bin",
                         "0", dir + "/before0.tim", dir + "/before1.tim", dir + "/after0.tim", dir + "/after1.tim",
                         "portrait:3:" + dir + "/portrait.png", "icon:5:" + dir + "/icon.png"},
                        &log))
        << log;
    discRemoveTree(dir);
}

// A picture of another height than its frames would be read past its rows:
// nothing of it is written, and the line names its file.
TEST(PartnerPack, PicturesOfAnotherHeightAreRefused) {
    McardScreen m = mcardScreen();
    ASSERT_EQ(m.pages.size(), 2u);
    // No case may change the page, so one copy serves them all and the page is not restored
    // between cases.
    const PeBytes page0 = m.pages[0];
    struct Case {
        // icon chooses which pointer of PbArt is set; w is the width of one cell and rowHw the
        // length of a row in 16-bit words. Four cells of 32 texels need 4 * 32 / 4 = 32 words, an
        // icon of 44 needs 11. The last case has the right height but 10 words, which hold 40
        // texels.
        int partner, icon, cells, w, h, rowHw;
        // Null when the picture has no file name; the message then says "(unnamed picture)".
        const char* file;
        const char* line;
    } cases[] = {
        {3, 0, 4, 32, 16, 32, "short/portrait.png",
         "short/portrait.png not written into page 0: partner 3's portrait must be 32 pixels high, this one is 16"},
        {3, 0, 4, 32, 40, 32, nullptr,
         "(unnamed picture) not written into page 0: partner 3's portrait must be 32 pixels high, this one is 40"},
        {5, 1, 1, 44, 20, 11, "low/icon.png",
         "low/icon.png not written into page 0: partner 5's icon must be 28 pixels high, this one is 20"},
        {5, 1, 1, 44, 28, 10, "narrow/icon.png", "narrow/icon.png not written into page 0: its rows are shorter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Built by hand, so that height and row length can be wrong independently. The buffer has
        // exactly rowHw * h words, 512 for the first case, and is released with free at the end of
        // the loop.
        PaArt a = {c.cells, c.w, c.h, c.rowHw, {}, (uint16_t*)calloc((size_t)c.rowHw * c.h, sizeof(uint16_t))};
        PbArt arts[8] = {};
        if (c.icon) {
            arts[c.partner].icon = &a;
            arts[c.partner].iconFile = c.file;
        } else {
            arts[c.partner].portrait = &a;
            arts[c.partner].portraitFile = c.file;
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(pbRepackPage(m.pages[0].data(), m.pages[0].size(), 0, m.sheet.data() + 4, m.sheet.size() - 4, arts),
                  0);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(m.pages[0], page0);
        free(a.img);
    }
}

// Gives each test a temporary folder with a finished export in data and a path for mods. Tests
// edit files there and then call start, which runs pbStart and hands back its result with what it
// wrote to standard error.
class PartnerPackStart : public ::testing::Test {
  protected:
    std::string dir, data, mods;
    void SetUp() override {
        dir = discTempDir("partner_pack");
        data = dir + "/data";
        mods = dir + "/mods";
        peFixExportedData(data);
    }
    void TearDown() override {
        // Ends the export fixture while its folder still exists; the tree is removed after that.
        peFixExportedDataEnd();
        discRemoveTree(dir);
    }
    int start(std::string* log) {
        testing::internal::CaptureStderr();
        const int n = pbStart();
        *log = testing::internal::GetCapturedStderr();
        return n;
    }
};

TEST_F(PartnerPackStart, EditsModsAndTheHooks) {
    std::string log;
    EXPECT_EQ(start(&log), 0) << log;  // the exports as written are no edits
    EXPECT_EQ(log.find("override"), std::string::npos) << log;
    EXPECT_STREQ(pbOriginalKey(3), "tamblin");
    // Number 2 has no original partner, and 8 lies past the last index of the eight-entry tables
    // used above; both give null.
    EXPECT_EQ(pbOriginalKey(2), nullptr);
    EXPECT_EQ(pbOriginalKey(8), nullptr);
    EXPECT_EQ(pbDataFolderEdited("tamblin"), 0);
    ASSERT_TRUE(discWriteFile(data + "/partners/tamblin/partner.json", {'{', '}'}));
    EXPECT_EQ(pbDataFolderEdited("tamblin"), 0);  // information only
    ASSERT_TRUE(discWriteFile(data + "/partners/tamblin/training/kick/notes.txt", {'x'}));
    EXPECT_EQ(pbDataFolderEdited("tamblin"), 1);  // a file the export never wrote

    const std::string p = data + "/partners/";
    // 96 pixels make three cells of 32, one too few for an original partner, so this edit is
    // rejected and not counted.
    ASSERT_TRUE(discWriteFile(p + "tamblin/portrait.png", art(96, 32, 16, 3)));
    ASSERT_TRUE(discWriteFile(p + "mora/portrait.png", art(128, 32, 20, 4)));
    ASSERT_TRUE(discWriteFile(p + "vex/icon.png", art(44, 28, 16, 5)));
    // Both mods replace the icon that the data folder also replaces. The seeds 5, 6 and 7 make the
    // three pictures differ.
    const std::string a = modsFixtureAdd(mods, "a"), b = modsFixtureAdd(mods, "b");
    ASSERT_TRUE(discWriteFile(a + "/partners/vex/icon.png", art(44, 28, 16, 6)));
    ASSERT_TRUE(discWriteFile(b + "/partners/vex/icon.png", art(44, 28, 16, 7)));
    ASSERT_TRUE(discWriteFile(b + "/partners/vex/field/000.png", art(8, 8, 4, 1)));
    modsFixtureInit(mods, {"a", "b"});
    // The two are mora's portrait from data and vex's icon from mods/b, the later of the two mods
    // listed. The rejected portrait and the field sprite do not count.
    EXPECT_EQ(start(&log), 2) << log;
    EXPECT_NE(log.find("tamblin/portrait.png rejected: an original partner's portrait has exactly 4 cells of 32x32, "
                       "this one has 3"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("mora/portrait.png: 20 colours reduced to 16 (a 4-bit palette holds 16)"), std::string::npos)
        << log;
    EXPECT_NE(log.find("override mora/portrait.png from data"), std::string::npos) << log;
    EXPECT_NE(log.find("override vex/icon.png from mods/b"), std::string::npos) << log;
    EXPECT_EQ(log.find("override vex/icon.png from data"), std::string::npos) << log;

    // The image layer asks: which pages to patch, and where a field sprite lies.
    const ImgPartnerHooks* h = imgGetPartnerHooks();
    ASSERT_NE(h->begin, nullptr);
    EXPECT_EQ(h->begin("AAA/DAT/SCREEN/NAMEDTCS.BIN"), 0);
    EXPECT_EQ(h->begin("AAA/DAT/MCARD/STMCRDTM.BIN"), 1);
    const McardScreen screen = mcardScreen();
    const PeBytes& sheet = screen.sheet;
    std::vector<PeBytes> pages = screen.pages;
    const PeBytes page0 = pages[0];
    // Positions of a page within its file. The same bytes are offered with both, so the position
    // alone decides that the first call leaves them untouched and the second patches them.
    const int other[2] = {1, 0}, first[2] = {0, 0};
    EXPECT_EQ(h->patch("AAA/DAT/MCARD/STMCRDTM.BIN", other, 2, pages[0].data(), pages[0].size(), sheet.data(),
                       sheet.size()),
              0);
    EXPECT_EQ(pages[0], page0);
    EXPECT_EQ(h->patch("AAA/DAT/MCARD/STMCRDTM.BIN", first, 2, pages[0].data(), pages[0].size(), sheet.data(),
                       sheet.size()),
              1);
    EXPECT_NE(pages[0], page0);
    AssetLayer layer;
    char path[1400];
    // Layer 0 is the mod that wins, b, as the path below shows. It has 000.png and no 001.png,
    // hence the 1 and the 0.
    ASSERT_TRUE(assetLayerAt(0, &layer));
    EXPECT_EQ(h->fieldFile(5, &layer, "000.png", path, sizeof path), 1);
    EXPECT_NE(std::string(path).find("mods/b/partners/vex/field/000.png"), std::string::npos) << path;
    EXPECT_EQ(h->fieldFile(5, &layer, "001.png", path, sizeof path), 0);
    ASSERT_TRUE(assetLayerAt(2, &layer));  // the data folder: an unchanged export is not used
    EXPECT_EQ(h->fieldFile(0, &layer, "sprite.json", path, sizeof path), 0);
    // Takes the hooks out of the image layer again and forgets the partner keys, so the hooks must
    // be asked for anew here.
    pbReset();
    EXPECT_EQ(imgGetPartnerHooks()->begin, nullptr);
    EXPECT_EQ(pbOriginalKey(3), nullptr);
}

}  // namespace
