// Menu screens cut into pieces: one PNG per rectangle and palette row with
// its uses, the page a piece starts on, pieces cut at the pages' edge and
// listed with their reason, checked by python3 json, pngcheck and Pillow;
// the menu run's spec, screen names, up-to-date skip and manifest mark.
#include <gtest/gtest.h>

#include <filesystem>

#include <map>
#include <string>

#include "pc/shim/codec_tools.h"
#include "fixtures/export_disc.h"
#include "fixtures/gfx/sprite_sheet.h"
#include "fixtures/images_fixture.h"
#include "pc/manifest.h"
#include "pc/menu_export.h"

namespace {

using codec_test::run;
using codec_test::TempDir;
using codec_test::writeFile;

// The halfword at column c, row r of page k: python's model below repeats it.
uint16_t hw(int k, int r, int c) { return (uint16_t)((k * 4099 + r * 131 + c * 91) & 0xFFFF); }

// A screen of four 16-bit pages of 64 x 16 halfwords.
ImgBytes screenFile() {
    // The k * 4099 term makes the same spot differ between pages, so a piece cut from the wrong
    // page fails the pixel check. Pieces read these halfwords as 4-bit or 8-bit indices and as
    // palette entries.
    std::vector<ImgBytes> pages;
    for (int k = 0; k < 4; k++) {
        std::vector<uint16_t> px;
        for (int r = 0; r < 16; r++)
            for (int c = 0; c < 64; c++) px.push_back(hw(k, r, c));
        pages.push_back(imgFixTim(2, 64, 16, px));
    }
    return imgFixTable(pages);
}

// A part is u, v, width, height, palette column, palette row, and 0 for 4-bit or 1 for 8-bit; a
// frame is its number, a palette row offset, a blend code and its slots. Part 0 is placed by
// frames 0, 1 and 2 but stays one piece, while part 1 gives two: frame 4's offset of 1 turns row
// 12 into 13.
ImgBytes screenSheet() {
    // A 64-halfword page spans 256 4-bit pixels or 128 8-bit ones, so u 300 falls on page 300 /
    // 256 = 1 or 300 / 128 = 2. Pages are 16 rows high: the part at v 12 with height 8 has rows 12
    // to 15 on them and 16 to 19 past them.
    const std::vector<SheetPart> parts = {
        {0, 0, 8, 4, 0, 14, 0},     // drawn by three frames
        {16, 0, 4, 2, 16, 12, 0},   // drawn with two palette rows
        {300, 0, 4, 2, 0, 14, 0},   // 4-bit at u 300: page 1
        {300, 2, 4, 2, 0, 10, 1},   // 8-bit at u 300: page 2
        {40, 12, 4, 8, 0, 14, 0},   // half below the pages
        {40, 100, 4, 4, 0, 14, 0},  // wholly outside
    };
    const std::vector<SheetFrame> frames = {
        {0, 0, -1, {{0, 1, 2}}},
        {1, 0, 0, {{0, 3, 4}}},
        {2, 0, 1, {{0, 5, 6}, {2, 0, 0}}},
        {3, 0, 2, {{1, 0, 0}}},
        {4, 1, 7, {{1, 0, 0}}},
        {5, 0, 3, {{3, 0, 0}, {4, -1, -2}, {5, 0, 0}}},
    };
    return imgFixSheetFile(parts, frames);
}

struct Files {
    std::map<std::string, std::vector<uint8_t>> f;
};

// The exporter's write callback, with ctx being the Files to fill. The bytes are copied, so the
// map does not depend on the buffer they came in, and a name given twice would count once in
// f.size().
int collect(void* ctx, const char* rel, const uint8_t* b, size_t n) {
    static_cast<Files*>(ctx)->f[rel] = std::vector<uint8_t>(b, b + n);
    return 0;
}

// Recomputes pixels and colours from hw, so a change to hw or the sheet needs the same change
// here. vram lays the four pages side by side, 256 halfwords wide. The low bits are the left
// pixel: 4-bit u 17 is halfword 4 shifted by 4. Widening turns 31 into 255 and 0 into 0, and a
// halfword of 0 is transparent. Pixels off the pages are index 0. Pillow gives transparency as
// bytes or as a single index, so both are accepted.
const char kModel[] = R"PY(
import json, sys
from PIL import Image
d = sys.argv[1]
def hw(k, r, c): return (k * 4099 + r * 131 + c * 91) & 0xFFFF
def vram(x, y):
    k, c = x // 64, x % 64
    return hw(k, y, c) if 0 <= x < 256 and 0 <= y < 16 else None
def widen(c):
    rgb = []
    for k in range(3):
        v = (c >> (5 * k)) & 31
        rgb.append(v << 3 | v >> 2)
    return rgb, (0 if c == 0 else 255)
doc = json.load(open(d + "/menu.json"))
frames = lambda l: [{"frame": f, "slot": s, "at": [x, y], "blend": b} for f, s, x, y, b in l]
def piece(file, page, u, v, w, h, mode, cx, row, fr, outside=False, why=None):
    p = {"file": file}
    if why: p["unexported"] = why
    p.update({"page": page, "u": u, "v": v, "w": w, "h": h, "mode": mode,
              "clut": {"x": cx, "row": row, "page": cx // 64}})
    if outside: p["outside"] = True
    p["frames"] = frames(fr)
    return p
want = {
 "format": "menus-menu-v1", "name": "stmcrd",
 "disc": {"files": ["DAT/SCREEN/STMCRDTM.BIN", "DAT/SCREEN/STMCRDCS.BIN"]},
 "pages": [[64, 16]] * 4,
 "pieces": [
  piece("f000p00.png", 0, 0, 0, 8, 4, "4bit", 0, 14, [(0, 0, 1, 2, "none"), (1, 0, 3, 4, "average"), (2, 0, 5, 6, "add")]),
  piece("f002p01.png", 1, 300, 0, 4, 2, "4bit", 0, 14, [(2, 1, 0, 0, "add")]),
  piece("f003p00.png", 0, 16, 0, 4, 2, "4bit", 16, 12, [(3, 0, 0, 0, "subtract")]),
  piece("f004p00.png", 0, 16, 0, 4, 2, "4bit", 16, 13, [(4, 0, 0, 0, "unknown")]),
  piece("f005p00.png", 2, 300, 2, 4, 2, "8bit", 0, 10, [(5, 0, 0, 0, "quarter")]),
  piece("f005p01.png", 0, 40, 12, 4, 8, "4bit", 0, 14, [(5, 1, -1, -2, "quarter")], outside=True),
  piece(None, 0, 40, 100, 4, 4, "4bit", 0, 14, [(5, 2, 0, 0, "quarter")], why="no pixels on the pages"),
 ],
}
notes = doc.pop("notes")
assert notes.startswith("One PNG per piece") and notes.endswith("regenerated from the disc."), notes
assert doc == want, json.dumps(doc, indent=1)
for p in want["pieces"]:
    if not p["file"]: continue
    im = Image.open(d + "/" + p["file"])
    assert im.mode == "P" and im.size == (p["w"], p["h"]), (p["file"], im.mode, im.size)
    per = 2 if p["mode"] == "8bit" else 4
    bits, n = 16 // per, (256 if per == 2 else 16)
    idx = []
    for y in range(p["h"]):
        for x in range(p["w"]):
            u, v = p["u"] + x, p["v"] + y
            h = vram(u // per, v)
            idx.append(0 if h is None else (h >> ((u % per) * bits)) & (n - 1))
    assert list(im.getdata()) == idx, p["file"]
    pal = im.getpalette()[:3 * n]
    trns = im.info.get("transparency", b"")
    for i in range(n):
        rgb, a = widen(vram(p["clut"]["x"] + i, p["clut"]["row"]))
        assert pal[3 * i:3 * i + 3] == rgb, (p["file"], i)
        got = trns[i] if isinstance(trns, bytes) and i < len(trns) else (0 if trns == i else 255)
        assert got == a, (p["file"], i, got, a)
print("ok")
)PY";

TEST(MenuPieces, OnePiecePerRectangleAndPaletteRowCheckedByPython) {
    const ImgBytes image = screenFile(), sheet = screenSheet();
    Files out;
    MenuStats st = {};
    const int n = menuScreenExport("stmcrd", "AAA/DAT/SCREEN/STMCRDTM.BIN", "AAA/DAT/SCREEN/STMCRDCS.BIN",
                                   image.data(), image.size(), sheet.data(), sheet.size(), collect, &out, &st);
    // Seven pieces give six PNGs; the seventh is listed in the JSON without a file. The piece
    // partly past the pages counts as exported and as outside. These checks come before python is
    // looked for, so they run without it.
    EXPECT_EQ(n, 6);
    EXPECT_EQ(st.pieces, 6);
    EXPECT_EQ(st.unexported, 1);
    EXPECT_EQ(st.outside, 1);
    EXPECT_EQ(st.failed, 0);
    ASSERT_EQ(out.f.size(), 7u);
    TempDir dir;
    for (const auto& [name, bytes] : out.f) writeFile(dir.path + "/" + name, bytes);
    const std::string py = codec_test::pythonWith("PIL");
    if (py.empty()) GTEST_SKIP() << "no python3 with Pillow";
    writeFile(dir.path + "/model.py", std::string(kModel));
    std::string said;
    EXPECT_EQ(run(py + " " + dir.path + "/model.py " + dir.path, &said), 0) << said;
    // Without pngcheck the test ends as passed on the model's result, where a missing Pillow marks
    // it skipped.
    if (!codec_test::haveTool("pngcheck")) return;
    for (const auto& [name, bytes] : out.f) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
            EXPECT_EQ(run("pngcheck -q " + dir.path + "/" + name, &said), 0) << name << said;
        }
    }
}

TEST(MenuPieces, PieceListAndReasons) {
    const ImgBytes image = screenFile(), sheet = screenSheet();
    MenuPiece* pcs = nullptr;
    // The piece with nothing on the pages is in this list too, hence 7 and not 6. The order
    // follows first use, frame then slot, so index 3 is frame 4's piece and index 6 is frame 5's
    // slot 2.
    ASSERT_EQ(menuSheetPieces(sheet.data(), sheet.size(), &pcs), 7);
    char f[24];
    ASSERT_EQ(menuPieceFile(&pcs[3], f, sizeof f), 0);
    EXPECT_STREQ(f, "f004p00.png");
    // This is the frame's row offset, not the final palette row, which is the part's 12 plus this
    // 1.
    EXPECT_EQ(pcs[3].row, 1);
    ImgPages* pages = imgPagesOpen(image.data(), image.size());
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(menuPieceReason(pages, &pcs[0]), nullptr);
    EXPECT_STREQ(menuPieceReason(pages, &pcs[6]), "no pixels on the pages");
    // Copies of a good piece with one field spoiled, so the reason can come from that field alone;
    // row 40 lies past pages 16 rows high.
    MenuPiece empty = pcs[0];
    empty.part.w = 0;
    EXPECT_STREQ(menuPieceReason(pages, &empty), "empty rectangle");
    MenuPiece farPal = pcs[0];
    farPal.part.clutY = 40;
    EXPECT_STREQ(menuPieceReason(pages, &farPal), "palette outside the pages");
    imgPagesFree(pages);
    free(pcs);
    // A part that no frame draws gives no piece. pcs still holds the freed pointer here, so the
    // null below proves that the call resets it for an empty list.
    const ImgBytes none = imgFixSheetFile({{0, 0, 8, 8, 0, 0, 0}}, {});
    EXPECT_EQ(menuSheetPieces(none.data(), none.size(), &pcs), 0);
    EXPECT_EQ(pcs, nullptr);
}

TEST(MenuPieces, ScreenNamesBecomeFoldersOnlyWhenPlain) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"AAA/DAT/SCREEN/STMCRDTM.BIN", "stmcrd"},
        {"AAA/DAT/TRAINING/TR_01TM.BIN", "tr_01"},
        {"AAA/DAT/SCREEN/TM.BIN", nullptr},         // no name
        {"AAA/DAT/SCREEN/ST-XTM.BIN", nullptr},     // not a plain name
        {"AAA/DAT/SCREEN/ST\"XTM.BIN", nullptr},    // would break the JSON
        {"AAA/DAT/SCREEN/STMCRDCS.BIN", nullptr},   // the sheet
        {"AAA/DAT/FIELD/STMCRDTM.BIN", nullptr},    // not screen art
        {"AAA/DAT/SCREEN/STWMP0TM.BIN", "stwmp0"},  // art, though no menu screen
    };
    for (const Case& c : cases) {
        char name[48] = "";
        EXPECT_EQ(menuScreenName(c.path, name, sizeof name), c.name ? 1 : 0) << c.path;
        if (c.name) {
            EXPECT_STREQ(name, c.name) << c.path;
        }
    }
    // stmcrd needs 7 bytes with its terminator; a buffer too short is refused instead of being
    // given a cut name.
    char small[4];
    EXPECT_EQ(menuScreenName("AAA/DAT/SCREEN/STMCRDTM.BIN", small, sizeof small), 0);
}

// A disc with one complete screen, one without a sheet and one whose name is refused despite its
// sheet, so a run over everything exports exactly one screen.
class MenuRun : public ::testing::Test {
  protected:
    TempDir dir;
    ExportDisc disc;
    std::string log;

    void SetUp() override {
        disc.add("AAA/DAT/SCREEN/STMCRDTM.BIN", screenFile());
        disc.add("AAA/DAT/SCREEN/STMCRDCS.BIN", screenSheet());
        disc.add("AAA/DAT/SCREEN/LONELYTM.BIN", screenFile());  // no sheet
        disc.add("AAA/DAT/SCREEN/B-ADTM.BIN", screenFile());
        disc.add("AAA/DAT/SCREEN/B-ADCS.BIN", screenSheet());
        const MenuExportIo io = disc.io();
        menuExportSetup(dir.path.c_str(), &io);
    }
    // Takes the disc and folder away from the exporter before the fixture destroys them; a run
    // after this returns -1.
    void TearDown() override { menuExportSetup(nullptr, nullptr); }
    // Returns the number of screens exported, or -1 when the run was refused. The log grows over
    // several calls, so a test that checks for a missing line has to clear it first.
    int go(const char* spec) {
        testing::internal::CaptureStderr();
        const int r = menuExportRun(spec);
        log += testing::internal::GetCapturedStderr();
        return r;
    }
};

TEST_F(MenuRun, ExportsSkipsWhenCurrentAndAgainWhenAFileIsGone) {
    // Spaces and case in the list do not matter, and naming stmcrd beside all does not export it
    // twice.
    EXPECT_EQ(go("stmcrd, ALL"), 1);
    EXPECT_NE(log.find("AAA/DAT/SCREEN/LONELYTM.BIN has no sheet on the disc; left out\n"), std::string::npos) << log;
    EXPECT_NE(log.find("AAA/DAT/SCREEN/B-ADTM.BIN: the screen name is not 1 to 47 of a-z, 0-9 and _; left out"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Done: 1 screens in " + dir.path + "/menus, 6 pieces (1 with pixels past their pages), 1 "
                       "listed without a PNG, 7 written, 0 kept, 0 new beside edited, 0 failed, "),
              std::string::npos)
        << log;
    MenuExportStats t;
    menuExportTotals(&t);
    EXPECT_EQ(t.written, 7);
    EXPECT_TRUE(expFileExists((dir.path + "/menus/stmcrd/menu.json").c_str()));
    // The first run marked the export as current, so this one skips the screen and writes nothing.
    EXPECT_EQ(go("all"), 0);
    menuExportTotals(&t);
    EXPECT_EQ(t.skipped, 1);
    EXPECT_EQ(t.written, 0);
    // A deleted file undoes the skip although the mark is there. The screen is cut again, but just
    // the missing file is written; the six equal ones are kept.
    ASSERT_EQ(remove((dir.path + "/menus/stmcrd/f000p00.png").c_str()), 0);
    EXPECT_EQ(go("all"), 1);
    menuExportTotals(&t);
    EXPECT_EQ(t.written, 1);
    EXPECT_EQ(t.kept, 6);
}

// The disc failing from the screen's first read, or from its sheet's: the
// file it could not read is named, the screen is counted failed, not said
// uncuttable, and the topic is not marked: the next run over the whole disc
// exports it.
TEST_F(MenuRun, AScreenTheDiscFailsToGiveIsNamedAndExportedAgain) {
    const struct {
        int failFrom;
        const char* unread;
    } cases[] = {{1, "AAA/DAT/SCREEN/STMCRDTM.BIN"}, {2, "AAA/DAT/SCREEN/STMCRDCS.BIN"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unread);
        // Clears the output and mark left by the case before, or this run would skip the screen as
        // current and not reach the failing read.
        std::filesystem::remove_all(dir.path + "/menus");
        log.clear();
        disc.reads = 0;
        // Reads are counted per 2048-byte sector. Case 2 must fail at the first sector after the
        // image, so an image of 5 sectors fails from read 2 + 5 - 1 = 6.
        disc.failFrom = c.failFrom + (c.failFrom > 1 ? (int)((screenFile().size() + 2047) / 2048) - 1 : 0);
        EXPECT_EQ(go("all"), 0);
        EXPECT_NE(log.find(std::string("[menus] cannot read ") + c.unread + " from the disc\n"), std::string::npos)
            << log;
        EXPECT_EQ(log.find("cannot cut"), std::string::npos) << log;
        MenuExportStats t;
        menuExportTotals(&t);
        EXPECT_EQ(t.failed, 1);
        // 0 switches the failure off. Had the failed run been marked, the next one would return 0
        // instead of 1.
        disc.failFrom = 0;
        log.clear();
        EXPECT_EQ(go("all"), 1) << log;
        menuExportTotals(&t);
        EXPECT_EQ(t.failed, 0);
        EXPECT_EQ(t.written, 7);
    }
}

TEST_F(MenuRun, ASelectionOfOneScreenDoesNotMarkAndUnknownNamesAreLogged) {
    EXPECT_EQ(go("nosuch"), -1);
    EXPECT_NE(log.find("export_menus: \"nosuch\" is not a screen of the disc (use all, or names like stmcrd "
                       "separated by commas)\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(expFileExists((dir.path + "/menus").c_str()));
    EXPECT_EQ(go("STMCRD"), 1);
    EXPECT_EQ(go("stmcrd"), 1);  // not marked: exported again (all kept)
    MenuExportStats t;
    // Kept, not skipped: the screen was cut again and its 7 files came out equal to those on disk.
    menuExportTotals(&t);
    EXPECT_EQ(t.kept, 7);
    menuExportSetup(nullptr, nullptr);
    EXPECT_EQ(go("all"), -1);
}

}  // namespace
