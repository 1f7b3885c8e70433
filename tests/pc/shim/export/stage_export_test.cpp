// The stage tile export: the pack and tile readers on damaged input, the
// files of a synthetic disc checked with pngcheck, Pillow and python's json,
// the request texts, and the manifest's skips, edits and redone packs.
#include "pc/stage_export.h"

#include "pc/shim/codec_tools.h"
#include "fixtures/stage/tile_packs.h"
#include "pc/manifest.h"
#include "pc/plog.h"
#include "shared/le_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using codec_test::Bytes;
using tile_packs::Piece;

// Parses one tile block and gives back "ok" or the reader's message, so a table row can compare a
// single string. On success the tile owns memory and is freed here; on failure its data pointer
// must be null, since nobody frees it then.
std::string parseError(const Bytes& room) {
    PackTile t;
    char err[160] = "";
    if (stageTileParse(room.data(), room.size(), &t, err, sizeof err) == 0) {
        stageTileFree(&t);
        return "ok";
    }
    EXPECT_EQ(nullptr, t.data);
    return err;
}

TEST(StageTiles, TileReaderRefusesWhatDoesNotFit) {
    // A plain block starts with the TIM offset T, then three sprite lists, each a count followed
    // by 12 bytes a piece. With one piece in the first list that is 4 + 4 + 12 + 4 + 4 = 28, the T
    // used throughout this test.
    const Bytes good = tile_packs::simpleTile(16, 8, 0);
    Bytes rle = tile_packs::simpleTile(16, 8, 0, true);
    Bytes bigT = good, manyPieces = good, noTim = good, rleSize = rle, rleCut = rle, lateList = good;
    leSet32(&bigT[0], 4096);
    // The word at 4 is the first list's count. 65 pieces would take 780 bytes, far past the TIM at
    // 28, so the reader has to refuse before it walks them.
    leSet32(&manyPieces[4], 65);
    leSet32(&noTim[4 + 4 + 12 + 8], 0x11);  // the TIM id
    // In a packed block the word at 4 is the unpacked size instead, here 700: the 28 bytes before
    // the TIM and the 672 of the TIM itself.
    leSet32(&rleSize[4], 0);
    rleCut.resize(24);
    leSet32(&lateList[0], 16);  // lists 1 and 2 start at 20, past T
    const struct {
        const char* what;
        Bytes room;
        std::string error;
    } cases[] = {
        {"plain", good, "ok"},
        {"rle", rle, "ok"},
        {"7 bytes", Bytes(7, 0), "the tile is 7 bytes"},
        {"T outside", bigT, "the TIM offset 4096 is outside the tile (2048 bytes)"},
        {"T small", Bytes(2048, 0), "the TIM offset 0 is outside the tile (2048 bytes)"},
        {"65 pieces", manyPieces, "depth 0 lists 65 sprites, more than the tile holds"},
        {"list past T", lateList, "depth 0 lists 1 sprites, more than the tile holds"},
        {"no TIM", noTim, "no TIM at offset 28"},
        {"RLEN size 0", rleSize, "RLEN size 0 out of range"},
        {"RLEN cut", rleCut, "RLEN data does not unpack to its 700 bytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error, parseError(c.room)) << c.what;

    // The packed tile is parsed once more for its fields: offset and length are those of the
    // unpacked data, not of the stored block.
    PackTile t;
    char err[160];
    ASSERT_EQ(0, stageTileParse(rle.data(), rle.size(), &t, err, sizeof err));
    EXPECT_EQ(1, t.rle);
    EXPECT_EQ(28u, t.timOff);
    // The TIM's 8-byte head, a CLUT block of 12 + 256 * 2 = 524, the image block's 12-byte head
    // and 16 * 8 one-byte pixels make 672. The padding up to the sector's end is not part of it.
    EXPECT_EQ(8u + 524 + 12 + 128, t.timLen);
    EXPECT_EQ(16, t.sp[0][0].w);
    stageTileFree(&t);
}

TEST(StageTiles, TimLengthsHeadersAndNames) {
    // A 4-bit TIM with a 16-colour CLUT block of 44 bytes and a 32 x 64 image.
    Bytes tim(2000, 0);
    leSet32(&tim[0], 0x10);
    leSet32(&tim[4], 8);
    leSet32(&tim[8], 44);
    // The image block begins at 8 + 44 = 52. Its width is stored in 16-bit units, so 8 means 32
    // pixels of 4 bits. Its own length word stays 0, so the size must come from width and height:
    // 52 + 12 + 8 * 2 * 64 = 1088.
    tim[52 + 8] = 8;
    tim[52 + 10] = 64;
    EXPECT_EQ(1088u, stageTimLength(tim.data(), tim.size()));
    // One byte less than the TIM needs gives 0, which stands for no valid TIM rather than a
    // shortened length.
    EXPECT_EQ(0u, stageTimLength(tim.data(), 1087));
    Bytes mode3 = tim;
    leSet32(&mode3[4], 11);
    EXPECT_EQ(0u, stageTimLength(mode3.data(), mode3.size()));
    Bytes smallClut = tim;
    // A block's length includes its own 12-byte head, so 11 cannot be true; accepting it would
    // place the image block inside the CLUT's head.
    leSet32(&smallClut[8], 11);
    EXPECT_EQ(0u, stageTimLength(smallClut.data(), smallClut.size()));

    PackHeader h;
    char err[160];
    Bytes head(2048, 0);
    // Each row sets width, height and tile size in the words at 4, 8 and 12, and len says how much
    // of the sector the parser may see. The 8x3 grid passes with 2048 bytes but not with 60,
    // because its table must fit after those fields. The last row, 1050624, is 513 whole sectors
    // and still refused: the tile size has an upper limit too, reported with the same message.
    const struct {
        uint32_t w, h, bytes;
        size_t len;
        std::string error;
    } heads[] = {
        {8, 3, 2048, 2048, ""},
        {8, 3, 2048, 15, "the header is 15 bytes"},
        {0, 3, 2048, 2048, "the grid 0x3 does not fit the header sector"},
        {32, 32, 2048, 2048, "the grid 32x32 does not fit the header sector"},
        {8, 3, 2048, 60, "the grid 8x3 does not fit the header sector"},
        {8, 3, 3000, 2048, "tileBytes 3000 is not a whole number of sectors"},
        {8, 3, 0x100800, 2048, "tileBytes 1050624 is not a whole number of sectors"},
    };
    for (const auto& c : heads) {
        leSet32(&head[4], c.w);
        leSet32(&head[8], c.h);
        leSet32(&head[12], c.bytes);
        // Cleared for each row, because the good header is expected to leave the text empty and a
        // message from the row before must not pass for this one's.
        err[0] = 0;
        EXPECT_EQ(c.error.empty() ? 0 : -1, stagePackParse(head.data(), c.len, &h, err, sizeof err));
        EXPECT_EQ(c.error, err);
    }

    char key[24];
    // Case, the PACK ending and the .BIN extension may vary, and the accepted spellings of a stage
    // all lead to one lower-case key. That is what lets a request name the same pack twice without
    // counting it twice.
    const struct {
        const char* name;
        const char* key;
    } names[] = {{"S233PACK.BIN", "s233pack"},
                 {"s233", "s233pack"},
                 {"S233pack", "s233pack"},
                 {"S330.BIN", "s330pack"},
                 {"S23", nullptr},
                 {"S233PACK.TXT", nullptr},
                 {"X233", nullptr},
                 {"S233PACKS", nullptr},
                 {"S0233PACK.BIN", nullptr},  // three numerals, no more
                 {"../x", nullptr}};
    for (const auto& n : names) {
        EXPECT_EQ(n.key ? 1 : 0, stagePackKey(n.name, key, sizeof key)) << n.name;
        if (n.key) {
            EXPECT_STREQ(n.key, key);
        }
    }
    char tile[16];
    // Names are row then column: 17 in a grid 8 wide is row 17 / 8 = 2, column 17 % 8 = 1.
    stageTileName(8, 17, tile, sizeof tile);
    EXPECT_STREQ("02_01.png", tile);
    // A width of 0 must not be divided by; the name comes out as for a single column, row 3 and
    // column 0.
    stageTileName(0, 3, tile, sizeof tile);
    EXPECT_STREQ("03_00.png", tile);
}

// Exports from a small synthetic disc into a temporary folder. The setup is global to the
// exporter, so each test installs its own and withdraws it at the end.
class StageExport : public ::testing::Test {
  protected:
    codec_test::TempDir dir;
    tile_packs::Disc disc;
    StageExportIo io;
    void SetUp() override {
        expDiscOverride("00000000000000aa");
        // S233: 8 x 3 tiles; a plain tile, an RLEN tile, a size-0 tile, and tile
        // 17 with seven pieces in its first list.
        std::vector<Piece> seven[3];
        // The y values run from 0 down to -6, so a reader that took them as unsigned would show in
        // the JSON.
        for (int i = 0; i < 7; i++) seven[0].push_back(Piece{i, -i, i, 0, 2, 2});
        // The second list stays empty between two filled ones, so the output must keep its place
        // as [] and not move the third list up.
        seven[2].push_back(Piece{1, 2, 3, 4, 5, 6});
        // One slot for each cell of the 8 x 3 grid. Those left empty become size-0 tiles, which
        // get neither a PNG nor an entry in tiles.json.
        std::vector<Bytes> blocks(24);
        blocks[0] = tile_packs::simpleTile(16, 8, 0);
        blocks[1] = tile_packs::simpleTile(16, 8, 5, true);
        blocks[17] = tile_packs::tileBlock(16, 8, 9, seven, false);
        disc.add("S233PACK", tile_packs::packOf(8, 3, 2048, blocks));
        disc.add("S330PACK", tile_packs::packOf(1, 1, 2048, {tile_packs::simpleTile(16, 8, 1)}));
        // A file whose name is no stage pack: "all" must still count two.
        disc.add("README", Bytes(2048, 0));
        io = disc.io();
        stageExportSetup(dir.path.c_str(), &io);
    }
    // The export is shut down first, while its folder, io and disc are still there, as a test may
    // end with a run unfinished.
    void TearDown() override {
        stageExportShutdown();
        stageExportSetup(nullptr, nullptr);
        expDiscOverride(nullptr);
        plogSetSettings(0, "");
    }
    std::string tiles(const char* rel) { return dir.path + "/stages/" + rel; }
    // The half-way test compares an absent tiles.json with an empty string, so it relies on a
    // missing file reading as no bytes.
    std::string textOf(const std::string& path) {
        const Bytes b = codec_test::readFile(path);
        return std::string(b.begin(), b.end());
    }
    // Runs a request to its end on this thread and returns what it wrote to stderr. Googletest
    // allows one stderr capture at a time, so this must not be called inside another.
    std::string runLog(const char* request) {
        testing::internal::CaptureStderr();
        stageExportRun(request);
        return testing::internal::GetCapturedStderr();
    }
};

std::string piece(int x, int y, int u, int v, int w, int h) {
    char b[128];
    snprintf(b, sizeof b, "{\"x\": %d, \"y\": %d, \"u\": %d, \"v\": %d, \"w\": %d, \"h\": %d}", x, y, u, v, w, h);
    return b;
}

TEST_F(StageExport, TilesAreIndexedPngsAndTilesJsonDescribesThem) {
    const std::string log = runLog("S233");
    const char* pngs[] = {"s233/tiles/00_00.png", "s233/tiles/00_01.png", "s233/tiles/02_01.png"};
    // PNG sizes depend on the compressor, so the expected total is taken from the files on disk.
    // The four files in the log line are the three PNGs and tiles.json.
    uintmax_t bytes = std::filesystem::file_size(tiles("s233/tiles/tiles.json"));
    for (const char* p : pngs) bytes += std::filesystem::file_size(tiles(p));
    EXPECT_EQ("[stages] Done: 1 stages in " + dir.path + "/stages, 0 failed, 3 tiles, 4 files written, " +
                  std::to_string(bytes) + " bytes\n",
              log);
    EXPECT_FALSE(std::filesystem::exists(tiles("s233/tiles/00_02.png")));
    EXPECT_FALSE(std::filesystem::exists(tiles("s330pack")));

    std::string first =
        "    {\"frame\": 0, \"row\": 0, \"col\": 0, \"png\": \"00_00.png\", \"size\": 2048, \"rle\": false, "
        "\"timOffset\": 28, \"width\": 16, \"height\": 8, \"depths\": [[" +
        piece(0, 0, 0, 0, 16, 8) + "], [], []]}";
    // The packed tile keeps the 2048 bytes of its stored block as "size", while timOffset is a
    // place in its unpacked data.
    std::string second =
        "    {\"frame\": 1, \"row\": 0, \"col\": 1, \"png\": \"00_01.png\", \"size\": 2048, \"rle\": true, "
        "\"timOffset\": 28, \"width\": 16, \"height\": 8, \"depths\": [[" +
        piece(0, 0, 0, 0, 16, 8) + "], [], []]}";
    std::string seven;
    // Of the seven pieces in the list only the first five are expected in the JSON.
    for (int i = 0; i < 5; i++) seven += (i ? ", " : "") + piece(i, -i, i, 0, 2, 2);
    // timOffset still reflects all seven pieces: 4 + (4 + 7 * 12) + 4 + (4 + 12) = 112.
    std::string third =
        "    {\"frame\": 17, \"row\": 2, \"col\": 1, \"png\": \"02_01.png\", \"size\": 2048, \"rle\": false, "
        "\"timOffset\": 112, \"width\": 16, \"height\": 8, \"depths\": [[" +
        seven + "], [], [" + piece(1, 2, 3, 4, 5, 6) + "]]}";
    const Bytes json = codec_test::readFile(tiles("s233/tiles/tiles.json"));
    EXPECT_EQ(
        "{\n  \"format\": \"stages-tiles-v1\",\n  \"pack\": \"S233PACK\",\n  \"width\": 8,\n  \"height\": 3,\n"
        "  \"tileBytes\": 2048,\n  \"tileCount\": 3,\n  \"tiles\": [\n" +
            first + ",\n" + second + ",\n" + third + "\n  ]\n}\n",
        std::string(json.begin(), json.end()));

    // The exact JSON is compared before this point, so a machine without the tools still checks
    // it; a skip leaves the test here.
    if (!codec_test::haveTool("pngcheck")) GTEST_SKIP() << "no pngcheck";
    for (const char* p : pngs) EXPECT_EQ(0, codec_test::run("pngcheck -q " + tiles(p))) << p;
    const std::string py = codec_test::pythonWith("PIL json");
    if (py.empty()) GTEST_SKIP() << "no python3 with Pillow";
    // Pixels and palette are worked out again from the fixture's formulas, with the seeds 0, 5 and
    // 9 given in SetUp: in 02_01, pixel (2, 1) is 2 + 3 + 9 = 14. Five-bit colours widen to eight
    // by repeating their top bits, so 31 becomes 255, and entry 1, 0x8025, becomes (41, 8, 0). Bit
    // 15 takes no part.
    const std::string script =
        "import sys, json\n"
        "from PIL import Image\n"
        "def colour(i):\n"
        "    c = 0x8000 | (i * 37 & 0x7fff)\n"
        "    return [((c >> s) & 31) << 3 | ((c >> s) & 31) >> 2 for s in (0, 5, 10)]\n"
        "root = sys.argv[1]\n"
        "for name, seed in (('00_00', 0), ('00_01', 5), ('02_01', 9)):\n"
        "    im = Image.open(root + '/' + name + '.png')\n"
        "    want = [(x + 3 * y + seed) & 255 for y in range(8) for x in range(16)]\n"
        "    pal = im.getpalette()\n"
        "    ok = im.mode == 'P' and im.size == (16, 8) and list(im.getdata()) == want\n"
        "    ok = ok and all(pal[3 * i:3 * i + 3] == colour(i) for i in range(256))\n"
        "    print(name, ok)\n"
        "d = json.load(open(root + '/tiles.json'))\n"
        "print(d['format'], d['pack'], d['width'], d['height'], d['tileCount'], [t['png'] for t in d['tiles']],\n"
        "      [t['rle'] for t in d['tiles']], [len(l) for l in d['tiles'][2]['depths']])\n";
    codec_test::writeFile(dir.file("check.py"), script);
    std::string out;
    ASSERT_EQ(0, codec_test::run(py + " " + dir.file("check.py") + " " + tiles("s233/tiles"), &out)) << out;
    EXPECT_EQ(
        "00_00 True\n00_01 True\n02_01 True\n"
        "stages-tiles-v1 S233PACK 8 3 3 ['00_00.png', '00_01.png', '02_01.png'] [False, True, False] [5, 0, 1]\n",
        out);
}

TEST_F(StageExport, RequestsSelectPacksByName) {
    // The count is of distinct packs found. A bad name is reported and the rest still go ahead;
    // the result is -1 only when nothing is selected. S999 is a well-formed name the disc lacks,
    // hence its different message. Logs are compared whole, so a request by itself must not print
    // a "Done" line.
    const struct {
        const char* request;
        int count;
        std::string log;
    } cases[] = {
        {"all, S233", 2, ""},
        {"  S233,s330 S233PACK.BIN", 2, ""},
        {"S23, S330", 1,
         "[stages] export_stages: \"S23\" is not a stage (use all or names like S233 separated by commas)\n"},
        {"S999", -1, "[stages] export_stages: S999 is not on this disc\n"},
        {"S23", -1,
         "[stages] export_stages: \"S23\" is not a stage (use all or names like S233 separated by commas)\n"},
        {"", -1, ""},
        {"allx", -1,
         "[stages] export_stages: \"allx\" is not a stage (use all or names like S233 separated by commas)\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.count, stageExportRequest(c.request)) << c.request;
        EXPECT_EQ(c.log, testing::internal::GetCapturedStderr()) << c.request;
    }
    // A missing folder and a missing io are each enough to refuse a request.
    stageExportSetup(nullptr, &io);
    EXPECT_EQ(-1, stageExportRequest("all"));
    stageExportSetup(dir.path.c_str(), nullptr);
    EXPECT_EQ(-1, stageExportRequest("all"));
}

TEST_F(StageExport, ASecondRunSkipsEditsStayAndFailedPacksAreRedone) {
    // A pack's header is its first sector and its tiles follow, so + 1 is tile 0.
    disc.failSector = disc.files[1].lba + 1;  // S330's only tile cannot be read
    std::string log = runLog("all");
    EXPECT_NE(std::string::npos, log.find("[stages] cannot read the stage pack S330PACK from the disc\n")) << log;
    // The failed tile counts as tried: three from S233 and one from S330 make four.
    EXPECT_NE(std::string::npos, log.find("Done: 1 stages in " + dir.path + "/stages, 1 failed, 4 tiles")) << log;

    // S233 is current and skipped; S330 failed, so it is exported again.
    disc.failSector = -1;
    runLog("all");
    StageExportStats st;
    stageExportTotals(&st);
    EXPECT_EQ(1, st.tiles);
    EXPECT_EQ(0, st.failed);
    EXPECT_TRUE(std::filesystem::exists(tiles("s330/tiles/00_00.png")));
    runLog("all");
    stageExportTotals(&st);
    EXPECT_EQ(0, st.tiles);

    // An edited tile is kept, the new export goes beside it; without
    // tiles.json the pack is exported again.
    codec_test::writeFile(tiles("s233/tiles/00_00.png"), std::string("edited"));
    // The manifest alone does not make a pack current; its tiles.json must be there as well.
    std::filesystem::remove(tiles("s233/tiles/tiles.json"));
    runLog("S233");
    stageExportTotals(&st);
    EXPECT_EQ(3, st.tiles);
    EXPECT_EQ(1, st.newFiles);
    // The two tiles nobody touched already match the new export, so they are counted as kept and
    // not rewritten.
    EXPECT_EQ(2, st.kept);
    const Bytes kept = codec_test::readFile(tiles("s233/tiles/00_00.png"));
    EXPECT_EQ("edited", std::string(kept.begin(), kept.end()));
    EXPECT_TRUE(std::filesystem::exists(tiles("s233/tiles/00_00.png.new")));
}

// A pack the disc fails part of the way through is said once by name, its
// other tiles are not tried and its tiles.json, which would list only the
// tiles read, is not written; its mark is taken back, so a start with the
// whole disc exports it again. On a first export, on one forced over a
// finished one (whose tiles.json stays), whichever tile fails.
TEST_F(StageExport, APackTheDiscFailsHalfWayKeepsItsTilesJsonAndIsExportedAgain) {
    const int64_t first = disc.files[0].lba + 1;  // S233's tiles 0, 1 and 17 lie in its sectors 1, 2 and 18
    const struct {
        const char* what;
        int64_t sector;
        bool finished;  // forced over a finished export
        int written;    // tiles written before the fault
    } cases[] = {
        {"first tile, first export", first, false, 0},
        {"second tile, first export", first + 1, false, 1},
        {"last tile, first export", first + 17, false, 2},
        {"second tile, forced", first + 1, true, 1},
        {"last tile, forced", first + 17, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This takes the manifest away too, so no case inherits a finished mark from the one
        // before.
        std::filesystem::remove_all(dir.path + "/stages");
        std::string whole;
        if (c.finished) {
            runLog("S233");
            whole = textOf(tiles("s233/tiles/tiles.json"));
            ASSERT_NE(whole, "");
        }
        disc.failSector = c.sector;
        testing::internal::CaptureStderr();
        // The 1 forces the export; without it a finished S233 would be skipped and the bad sector
        // never read. The pumping then does the work on this thread.
        ASSERT_EQ(1, stageExportRequestEx("S233", 1));
        while (stageExportActive()) stageExportPump(8);
        const std::string log = testing::internal::GetCapturedStderr();
        // The first full message and the last "cannot read" being at one position means it was
        // said once. Both searches also agree when nothing is found, which the next check rules
        // out.
        EXPECT_EQ(log.find("[stages] cannot read the stage pack S233PACK from the disc\n"),
                  log.rfind("[stages] cannot read"))
            << log;
        EXPECT_NE(log.find("[stages] cannot read the stage pack S233PACK from the disc\n"), std::string::npos) << log;
        StageExportStats st;
        stageExportTotals(&st);
        // The tile that fails is counted, those after it are not: a fault on the second tile gives
        // 1 + 1 = 2.
        EXPECT_EQ(c.written + 1, st.tiles);
        // Forced over a finished export, the tiles read before the fault equal the files already
        // there, so nothing is written.
        EXPECT_EQ(c.finished ? 0 : c.written, st.written);
        // For a first export whole is empty, so this asks that no tiles.json was made; for a
        // forced one, that the old text is unchanged.
        EXPECT_EQ(whole, textOf(tiles("s233/tiles/tiles.json")));

        disc.failSector = -1;
        // This run is not forced, so its three tiles show that the failed run left the pack marked
        // as not done.
        runLog("S233");
        stageExportTotals(&st);
        EXPECT_EQ(3, st.tiles);
        EXPECT_EQ(0, st.failed);
        EXPECT_NE(textOf(tiles("s233/tiles/tiles.json")).find("\"tileCount\": 3"), std::string::npos);
    }
}

TEST_F(StageExport, TheWorkerThreadExportsTheSame) {
    ASSERT_EQ(2, stageExportStart("all", 1));
    // The caller has to keep pumping while the worker runs. The loop gives up after 10000 rounds,
    // so a stuck worker fails the checks below instead of hanging the test.
    for (int i = 0; i < 10000 && stageExportActive(); i++) {
        stageExportPump(8);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int done = 0, failed = 0, total = 0;
    stageExportCounts(&done, &failed, &total);
    // These counts are of packs, not tiles: S233 and S330.
    EXPECT_EQ(2, done);
    EXPECT_EQ(0, failed);
    EXPECT_STREQ("Done (2)", stageExportStatus());
    EXPECT_TRUE(std::filesystem::exists(tiles("s233/tiles/02_01.png")));
    EXPECT_TRUE(std::filesystem::exists(tiles("manifest.json")));
}

}  // namespace
