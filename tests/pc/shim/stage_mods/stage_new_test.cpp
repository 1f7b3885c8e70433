// New stages of mods: the tiles and layers a stage folder builds into, the
// line of every refusal, the start warning, the colours of the palette, the
// check of the layers against the sections' slots and areas, and a stage
// built by Pillow decoded back by an independent reader.
#include "pc/stage_new.h"

#include "pc/shim/codec_tools.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/png_fixture.h"
#include "pc/map_pack.h"
#include "pc/mod_stages.h"
#include "pc/pfs.h"
#include "pc/plog.h"
#include "pc/stage_mods.h"
#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Px = std::function<int(int, int)>;

// Writes stage folders the way a mod would bring them and follows them through nsScan, msSeal and
// nsInstall, in that order, to the files that are served. The fixture's stage() writes a complete
// folder, in which many tests then break one thing; install() runs the three steps and returns the
// log. Results are read back by key with msByKey and by file number with file(). Stages, virtual
// files and the mod list outlive a test, so the fixture resets them. Some tests run the steps
// themselves, because they ask about a stage between the scan and the install.
int newStageExists(int n) { return n != 999 ? 1 : 0; }
// Stage 77 has a mode unlike the others, so a fallback to it shows that the mode was asked for by
// stage number.
int newStageMode(int n) { return n == 77 ? 0x230 : 0x201; }

// Entry 0 is transparent and entry 1 opaque black, two colours that must stay apart in the built
// tile. Entry 2 has three different channels, so that channels in the wrong order would show.
const std::vector<FixRgba> kNewPal = {{0, 0, 0, 0}, {0, 0, 0, 255}, {248, 8, 16, 255}, {255, 255, 255, 255}};
// The start (10, 10) lies inside even a map of one tile, on ground that is open unless a test
// closes it.
const char kStart[] = "{\"format\": \"stage-new-v1\", \"start\": {\"x\": 10, \"y\": 10}}";

class StageNew : public ::testing::Test {
  protected:
    codec_test::TempDir dir;
    SmHost host = {};
    void SetUp() override {
        host.stageExists = newStageExists;
        host.stageMode = newStageMode;
        // One initialisation serves the whole process: a base above 0 shows that it was done by an
        // earlier test.
        if (pfsVirtualBase() <= 0) pfsInit(nullptr, 2000);
        modsFixtureAdd(dir.path, "a");
        msReset();
    }
    void TearDown() override {
        nsReset();
        msReset();
        pfsClearVirtualFiles();
        modsFixtureReset();
        plogSetSettings(0, "");
    }
    // A stage folder of mod "a": its header and the layers given (a null
    // function leaves the file out).
    std::string stage(const std::string& name, const std::string& header, int w, int h, const Px& floor = nullptr,
                      const Px& trig = nullptr, const Px& area = nullptr) {
        const std::string d = dir.path + "/a/stages/" + name;
        fs::create_directories(d);
        codec_test::writeFile(d + "/stage.json", header);
        // x % 4 makes each row use all four entries of the palette.
        codec_test::writeFile(d + "/background.png", fixIndexedPngOf(w, h, kNewPal, [](int x, int) { return x % 4; }));
        // Without a function of its own a stage gets floor value 1 everywhere, which is flat, open
        // ground.
        const Px flat = [](int, int) { return 1; };
        codec_test::writeFile(d + "/floor.png", fixIndexedPngOf(w, h, kNewPal, floor ? floor : flat));
        // The pixels of triggers and areas are plain values and may be as large as 255. A palette
        // of 256 greys gives each of them an entry.
        std::vector<FixRgba> grey;
        for (int i = 0; i < 256; i++) grey.push_back({uint8_t(i), uint8_t(i), uint8_t(i), 255});
        if (trig) codec_test::writeFile(d + "/triggers.png", fixIndexedPngOf(w, h, grey, trig));
        if (area) codec_test::writeFile(d + "/areas.png", fixIndexedPngOf(w, h, grey, area));
        return d;
    }
    // Scans, seals and installs; what was logged.
    std::string install(int* kept = nullptr) {
        modsFixtureInit(dir.path, {"a"});
        plogSetSettings(PLOG_MODS, "stages");
        testing::internal::CaptureStderr();
        // The count handed back through kept is that of the scan, not the one nsInstall returns.
        const int n = nsScan(&host);
        msSeal();
        nsInstall();
        if (kept) *kept = n;
        return testing::internal::GetCapturedStderr();
    }
    std::vector<uint8_t> file(int32_t number) {
        int32_t len = 0;
        int source = 0;
        const uint8_t* bytes = pfsResolve(number, &len, 0, &source);
        // An empty vector means that the number leads to no file; the parse that follows in the
        // tests then fails.
        return bytes ? std::vector<uint8_t>(bytes, bytes + len) : std::vector<uint8_t>();
    }
};

TEST_F(StageNew, A256By128BackgroundGivesTwoTilesServedAsFiles) {
    stage("cave", "{\"format\": \"stage-new-v1\", \"start\": {\"x\": 200, \"y\": 100, \"dir\": 2}, \"fallback\": "
                  "{\"stage\": 77, \"x\": 5, \"y\": 6}, \"music\": {\"bank\": 3, \"track\": 2}, \"spriteColor\": "
                  "[1, 2, 3, 4], \"textFile\": 302, \"soundBank\": 9}",
          256, 128);
    int kept = 0;
    const std::string log = install(&kept);
    EXPECT_EQ(kept, 1);
    const MsStage* s = msByKey("a:cave");
    ASSERT_TRUE(s);
    // 256 / 128 gives 2 columns and 128 / 128 gives 1 row. The first new stage has mode 0x300. The
    // two file numbers are taken from the record, so the test does not depend on which ones were
    // free.
    EXPECT_EQ(log, "[stages] new stage a:cave: mode 0x300, 2 x 1 tiles, files " + std::to_string(s->layerFile) +
                       " (layers) and " + std::to_string(s->packFile) + " (tiles)\n");
    EXPECT_EQ(nsPending(), 0);
    const std::vector<uint8_t> pack = file(s->packFile);
    MpPack p;
    ASSERT_EQ(mpPackParse(pack.data(), pack.size(), &p), MP_OK);
    EXPECT_EQ(p.width, 2);
    EXPECT_EQ(p.height, 1);
    // The document names stage 77, and newStageMode supplied this mode for it.
    EXPECT_EQ(s->fallbackMode, 0x230);
    EXPECT_EQ(s->fallbackX, 5);
    EXPECT_EQ(s->startX, 200);
    EXPECT_EQ(s->startDir, 2);
    // The bank goes in from bit 18 and the track in the lowest bits: 0x60000000 + 0xC0000 + 2 =
    // 0x600C0002.
    EXPECT_EQ(s->music, 0x60000000 | 3 << 18 | 2);
    EXPECT_EQ(s->spriteColor[3], 4);
    // 302 is 7 x 43 + 1, so it has the form asked of a text file's number.
    EXPECT_EQ(s->textFile, 302);
    EXPECT_EQ(s->soundBank, 9);
}

TEST_F(StageNew, TheTransparentEntryIsColourZeroAndOpaqueBlackIsKept) {
    stage("cave", kStart, 128, 128);
    install();
    const MsStage* s = msByKey("a:cave");
    ASSERT_TRUE(s);
    const std::vector<uint8_t> pack = file(s->packFile);
    MpPack p;
    ASSERT_EQ(mpPackParse(pack.data(), pack.size(), &p), MP_OK);
    const uint8_t* block = nullptr;
    size_t size = 0;
    ASSERT_EQ(mpPackTile(pack.data(), pack.size(), &p, 0, &block, &size), MP_OK);
    MpTile tile;
    ASSERT_EQ(mpTileDecode(block, size, &tile), MP_OK);
    // Colour 0 is the transparent one, so opaque black needs the top bit, 0x8000, to be told from
    // it.
    EXPECT_EQ(tile.clut[0], 0);
    EXPECT_EQ(tile.clut[1], 0x8000);
    // Each channel drops its three low bits: 248 becomes 31, 8 becomes 1 and 16 becomes 2. Red is
    // lowest, then green, then blue, and the top bit is set: 0x883F.
    EXPECT_EQ(tile.clut[2], 31 | 1 << 5 | 2 << 10 | 0x8000);
    EXPECT_EQ(tile.clut[4], 0);  // past the palette
    EXPECT_EQ(tile.rle, 1);
    mpTileFree(&tile);
}

// The file is the one that the log line blames, and the reason is the text after "rejected: "
// without the line's end.
struct NewRefusal {
    const char* name;
    const char* header;
    int w, h;
    int floor;  // the value of the floor's pixel (5, 3); -1 none
    const char* file;
    const char* reason;
};

TEST_F(StageNew, EachFaultRefusesTheStageWithOneLine) {
    const std::string deep = "{\"format\": \"stage-new-v1\",\n \"notes\": " + std::string(30, '[') +
                             std::string(30, ']') + "}";
    // 2048 / 128 = 16 and 16 x 16 = 256 tiles, one over the limit. On a map 128 wide x runs from 0
    // to 127, so a start at 128 is outside. Stage 61440 is refused although newStageExists would
    // accept the number: a fallback must be a stage of the game and not a mod's. 999 is the number
    // which that callback denies.
    const NewRefusal cases[] = {
        {"big", kStart, 2048, 2048, -1, "background.png",
         "256 tiles of 128 px (2048 x 2048 px): the game keeps at most 255 tiles of a map"},
        {"odd", kStart, 200, 128, -1, "background.png",
         "the size 200 x 128 is not a multiple of 128 (a map is made of tiles of 128 x 128 px)"},
        {"nine", kStart, 128, 128, 9, "floor.png",
         "the floor value 9 (at 5, 3) has no meaning for the field: use 0 (closed), 1 (flat), 2-7 (slopes) or "
         "16-23 (mirrored slopes)"},
        {"out", "{\"format\": \"stage-new-v1\", \"start\": {\"x\": 128, \"y\": 10}}", 128, 128, -1, "stage.json",
         "\"start\" (128, 10) is outside the map (128 x 128)"},
        {"modfall", "{\"format\": \"stage-new-v1\", \"start\": {\"x\": 1, \"y\": 1}, \"fallback\": {\"stage\": 61440, "
                    "\"x\": 1, \"y\": 1}}",
         128, 128, -1, "stage.json", "\"fallback\".\"stage\" 61440 is not a stage of the game"},
        {"gone", "{\"format\": \"stage-new-v1\", \"start\": {\"x\": 1, \"y\": 1}, \"fallback\": {\"stage\": 999, "
                 "\"x\": 1, \"y\": 1}}",
         128, 128, -1, "stage.json", "\"fallback\".\"stage\" 999 is not a stage of the game"},
        {"fmt", "{\"format\": \"stage-patch-v1\"}", 128, 128, -1, "stage.json", "\"format\" must be \"stage-new-v1\""},
        {"nojson", "[1]", 128, 128, -1, "stage.json", "not a JSON object"},
        {"comma", "{\"format\": \"stage-new-v1\"\n \"start\": {\"x\": 1, \"y\": 1}}", 128, 128, -1, "stage.json",
         "expected ',' or '}' at line 2, column 2"},
        {"deep", deep.c_str(), 128, 128, -1, "stage.json", "nested more than 24 levels deep at line 2, column 35"},
        {"nostart", "{\"format\": \"stage-new-v1\"}", 128, 128, -1, "stage.json",
         "\"start\" is required: {\"x\", \"y\", \"dir\"}, where the player appears (pixels of the map)"},
        {"starty", "{\"format\": \"stage-new-v1\", \"start\": {\"x\": 1}}", 128, 128, -1, "stage.json",
         "\"start\" needs \"x\" and \"y\" (pixels of the map)"},
        {"startkey", "{\"format\": \"stage-new-v1\", \"start\": {\"x\": 1, \"y\": 1, \"z\": 1}}", 128, 128, -1,
         "stage.json", "\"start\": unknown key \"z\" (did you mean \"x\"?)"},
        // A key typed wrong, a required one among them, is named with the key
        // it is nearest to, before what its absence would say.
        {"strat", "{\"format\": \"stage-new-v1\", \"strat\": {\"x\": 1, \"y\": 1}}", 128, 128, -1, "stage.json",
         "unknown key \"strat\" (did you mean \"start\"?)"},
        {"fromat", "{\"fromat\": \"stage-new-v1\", \"start\": {\"x\": 1, \"y\": 1}}", 128, 128, -1, "stage.json",
         "unknown key \"fromat\" (did you mean \"format\"?)"},
        {"dri", "{\"format\": \"stage-new-v1\", \"start\": {\"x\": 1, \"y\": 1, \"dri\": 2}}", 128, 128, -1,
         "stage.json", "\"start\": unknown key \"dri\" (did you mean \"dir\"?)"},
        {"tune", "{\"format\": \"stage-new-v1\", \"start\": {\"x\": 1, \"y\": 1}, \"music\": {\"bnak\": 1}}", 128, 128,
         -1, "stage.json", "\"music\": unknown key \"bnak\" (did you mean \"bank\"?)"},
        {"fmtother", "{\"format\": \"stage-patch-v1\", \"texts\": {}}", 128, 128, -1, "stage.json",
         "\"format\" must be \"stage-new-v1\""},
        {"dir", "{\"format\": \"stage-new-v1\", \"start\": {\"x\": 1, \"y\": 1, \"dir\": 8}}", 128, 128, -1,
         "stage.json", "\"start\".\"dir\" must be a whole number from 0 to 7, not 8"},
        {"fallobj", "{\"format\": \"stage-new-v1\", \"fallback\": 3, \"start\": {\"x\": 1, \"y\": 1}}", 128, 128, -1,
         "stage.json", "\"fallback\" must be an object {\"stage\", \"x\", \"y\", \"dir\"}"},
        {"fallxy", "{\"format\": \"stage-new-v1\", \"fallback\": {\"stage\": 5}, \"start\": {\"x\": 1, \"y\": 1}}", 128,
         128, -1, "stage.json",
         "\"fallback\" needs \"stage\" (a stage of the game), \"x\" and \"y\" (where the player appears there, in "
         "pixels)"},
        {"text", "{\"format\": \"stage-new-v1\", \"start\": {\"x\": 1, \"y\": 1}, \"textFile\": 0.5}", 128, 128, -1,
         "stage.json", "\"textFile\" must be a whole number from 1 to 65535, not 0.5"},
        // The first language's numbering, 7k + 1 below 350: 205 is off by
        // one from 204, 351 past 344, the last such file.
        {"textoff", "{\"format\": \"stage-new-v1\", \"start\": {\"x\": 1, \"y\": 1}, \"textFile\": 205}", 128, 128,
         -1, "stage.json",
         "\"textFile\" 205 is not one of the game's text files (the first language's number, 7k + 1 below 350, such "
         "as 204)"},
        {"textpast", "{\"format\": \"stage-new-v1\", \"start\": {\"x\": 1, \"y\": 1}, \"textFile\": 351}", 128, 128,
         -1, "stage.json",
         "\"textFile\" 351 is not one of the game's text files (the first language's number, 7k + 1 below 350, such "
         "as 204)"},
        {"bank", "{\"format\": \"stage-new-v1\", \"start\": {\"x\": 1, \"y\": 1}, \"music\": {\"track\": 1}}", 128, 128,
         -1, "stage.json",
         "\"music\" needs \"bank\" (the sound bank the game's own stages name in MUSIC(bank, track))"},
        {"color", "{\"format\": \"stage-new-v1\", \"start\": {\"x\": 1, \"y\": 1}, \"spriteColor\": [1, 2, 3]}", 128,
         128, -1, "stage.json",
         "\"spriteColor\" must be a list of four whole numbers 0-255: r, g, b and cd (0 leaves the sprites "
         "uncoloured), not a list of 3"},
        {"colour", "{\"format\": \"stage-new-v1\", \"start\": {\"x\": 1, \"y\": 1}, \"spriteColor\": [1, 2, 256, 4]}", 128,
         128, -1, "stage.json",
         "\"spriteColor\" must be a list of four whole numbers 0-255: r, g, b and cd (0 leaves the sprites "
         "uncoloured), not 256"},
        {"banner", "{\"format\": \"stage-new-v1\", \"start\": {\"x\": 1, \"y\": 1}, \"banner\": {\"area\": \"a:x\"}}",
         128, 128, -1, "stage.json",
         "\"banner\" needs \"area\" and \"place\", each the name \"<mod>:<text>\" of a line of text/<lang>/stages.json "
         "(the area name's big line and the place name's)"},
    };
    for (const NewRefusal& c : cases) {
        // With -1 the whole floor is flat. Any other value goes into the one pixel (5, 3), the
        // place the message has to name.
        const int v = c.floor;
        stage(c.name, c.header, c.w, c.h, [v](int x, int y) { return x == 5 && y == 3 && v >= 0 ? v : 1; });
    }
    // Starts at -1 so that the 0 below must have come from the scan.
    int kept = -1;
    const std::string log = install(&kept);
    EXPECT_EQ(kept, 0) << log;
    EXPECT_EQ(msCount(), 0);
    for (const NewRefusal& c : cases) {
        const std::string line = "[stages] " + dir.path + "/a/stages/" + c.name + "/" + c.file + " rejected: " +
                                 c.reason + "\n";
        // The folders need not be read in the order of the cases, so each line is looked for by
        // itself.
        EXPECT_NE(log.find(line), std::string::npos) << c.name << "\n" << log;
    }
    size_t lines = 0;
    for (char ch : log) lines += ch == '\n';
    // Each expected line was found above; a total equal to the number of cases then rules out a
    // second line for a stage.
    EXPECT_EQ(lines, sizeof cases / sizeof cases[0]) << log;
}

TEST_F(StageNew, LayersOfAnotherSizeAndPicturesThatAreNotIndexedAreRefused) {
    const std::string d = stage("small", kStart, 256, 128, nullptr, [](int, int) { return 0; });
    // Takes the place of the 256 x 128 layer that stage() wrote, so the size is the one fault in
    // this folder.
    codec_test::writeFile(d + "/triggers.png", fixIndexedPngOf(128, 128, kNewPal, [](int, int) { return 0; }));
    const std::string e = stage("rgb", kStart, 128, 128);
    codec_test::writeFile(e + "/background.png", std::string("not a png"));
    // The capital letters and the dot are against the naming rule. Such a folder is ignored with a
    // line, while s123 gets none.
    stage("Bad.Name", kStart, 128, 128);
    stage("s123", kStart, 128, 128);  // a game stage's patch folder, not a new stage
    // A required layer that is not there is said to be missing, by its name.
    const std::string g = stage("nofloor", kStart, 128, 128);
    std::filesystem::remove(g + "/floor.png");
    // So is the stage's document, which is no document that does not parse.
    const std::string h = stage("nodoc", kStart, 128, 128);
    std::filesystem::remove(h + "/stage.json");
    const std::string log = install();
    EXPECT_NE(log.find("[stages] " + g + "/floor.png rejected: there is no such file (a new stage needs background.png "
                                         "and floor.png)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[stages] " + h + "/stage.json rejected: there is no such file (a new stage is described by its "
                                         "stage.json)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(d + "/triggers.png rejected: it is 128 x 128 and the background is 256 x 128 (every layer has "
                           "one pixel per pixel of the map)\n"),
              std::string::npos)
        << log;
    // The text between "rejected: " and the closing hint is left open, so the two ends are checked
    // separately.
    EXPECT_NE(log.find(e + "/background.png rejected: "), std::string::npos) << log;
    EXPECT_NE(log.find("(an indexed PNG is needed: colour type 3, not interlaced)\n"), std::string::npos) << log;
    EXPECT_NE(log.find(dir.path + "/a/stages/Bad.Name ignored: a new stage's folder is named with 1 to 48 characters "
                                  "of a-z, 0-9, - and _ (s<nnn> is an original stage)\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("s123"), std::string::npos) << log;
    EXPECT_EQ(msCount(), 0);
}

// A player put inside a wall is pushed the other way from each step, so a
// start there refuses the stage, as a start off the map does; one pixel
// over the wall's edge is open ground.
TEST_F(StageNew, AStartOnAClosedCellRefusesTheStage) {
    // The start is at x = 10. Closed below 11, that is the last closed column of "wall"; closed
    // below 10, it is the first open column of "edge".
    const std::string d = stage("wall", kStart, 128, 128, [](int x, int) { return x < 11 ? 0 : 1; });
    stage("edge", kStart, 128, 128, [](int x, int) { return x < 10 ? 0 : 1; });
    int kept = 0;
    const std::string log = install(&kept);
    EXPECT_EQ(kept, 1);
    EXPECT_NE(log.find("[stages] " + d +
                       "/stage.json rejected: \"start\" (10, 10) is on a closed cell of floor.png (value 0): the "
                       "player would begin inside a wall\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(msByKey("a:wall"));
    EXPECT_TRUE(msByKey("a:edge")) << log;
}

// The field keeps 255 tiles of a map in any shape: a map of one row or one
// column of them is read whole, far past the 4096 pixels a picture of the
// other readers may have; one tile more is refused with the size given.
TEST_F(StageNew, AMapOfUpTo255TilesIsReadInWidthAndInHeight) {
    struct Size {
        const char* name;
        int tilesW, tilesH;
        bool kept;
    };
    // 33 tiles are 33 x 128 = 4224 pixels, just past 4096, and 255 tiles are 32640. The limit is
    // on the number of tiles and not on a side: 15 x 17 = 255 is kept and 16 x 16 = 256 is not.
    const Size cases[] = {
        {"wide", 255, 1, true},   {"tall", 1, 255, true},     {"wide33", 33, 1, true}, {"tall33", 1, 33, true},
        {"wider", 256, 1, false}, {"taller", 1, 256, false}, {"square", 15, 17, true}, {"over", 16, 16, false},
    };
    for (const Size& c : cases) stage(c.name, kStart, c.tilesW * NS_TILE, c.tilesH * NS_TILE);
    int kept = 0;
    const std::string log = install(&kept);
    int want = 0;
    for (const Size& c : cases) {
        SCOPED_TRACE(c.name);
        want += c.kept;
        const MsStage* s = msByKey((std::string("a:") + c.name).c_str());
        const std::string refusal = "[stages] " + dir.path + "/a/stages/" + c.name + "/background.png rejected: " +
                                    std::to_string(c.tilesW * c.tilesH) + " tiles of 128 px (" +
                                    std::to_string(c.tilesW * NS_TILE) + " x " + std::to_string(c.tilesH * NS_TILE) +
                                    " px): the game keeps at most 255 tiles of a map\n";
        // Checked both ways: the refusal must be there for a stage that is not kept and must be
        // absent for one that is.
        EXPECT_EQ(log.find(refusal) != std::string::npos, !c.kept) << log;
        ASSERT_EQ(s != nullptr, c.kept) << log;
        if (!s) continue;
        const std::vector<uint8_t> pack = file(s->packFile);
        MpPack p;
        ASSERT_EQ(mpPackParse(pack.data(), pack.size(), &p), MP_OK);
        EXPECT_EQ(p.width, c.tilesW);
        EXPECT_EQ(p.height, c.tilesH);
    }
    EXPECT_EQ(kept, want);
    // No stage may be turned down for the pixel size of its picture instead of its number of
    // tiles.
    EXPECT_EQ(log.find("bad image size"), std::string::npos) << log;
}

// What stands where a file of the stage should be and is none is said as
// what it is, never waited on or taken for a missing file.
TEST_F(StageNew, APipeOrAFolderInAFilesPlaceIsSaidAsWhatItIs) {
    struct Case {
        const char* name;
        const char* file;
        bool pipe;
        const char* reason;
    };
    const Case cases[] = {
        {"docpipe", "stage.json", true, "Is a named pipe, not a file"},
        {"docdir", "stage.json", false, "Is a directory"},
        {"bgpipe", "background.png", true, "Is a named pipe, not a file"},
        {"floordir", "floor.png", false, "Is a directory"},
        {"trigpipe", "triggers.png", true, "Is a named pipe, not a file"},
        {"areadir", "areas.png", false, "Is a directory"},
    };
    for (const Case& c : cases) {
        const std::string d = stage(c.name, kStart, 128, 128);
        const std::string path = d + "/" + c.file;
        // stage() has written the document, the background and the floor, and the real file must
        // go before something else can take its name. triggers.png and areas.png were not written,
        // and removing them does nothing.
        fs::remove(path);
        // Opening a named pipe for reading normally waits until someone opens it for writing.
        // Nobody does so here, so a loader that simply opened it would hang the test.
        if (c.pipe)
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else
            fs::create_directories(path);
    }
    int kept = -1;
    const std::string log = install(&kept);
    // The triggers and areas may be left out of a stage, but a pipe or a folder in their place
    // still refuses it.
    EXPECT_EQ(kept, 0) << log;
    for (const Case& c : cases)
        EXPECT_NE(log.find("[stages] " + dir.path + "/a/stages/" + c.name + "/" + c.file + " rejected: " + c.reason +
                           "\n"),
                  std::string::npos)
            << c.name << "\n" << log;
}

// Where a slot or a warp puts the player on a new stage is looked up on its
// floor from the scan to the install: a closed cell and a point past the
// map's edge are told from open ground, each edge on both sides, and the
// map's size is given with them.
TEST_F(StageNew, WhereTheDocumentsPutThePlayerIsReadFromTheFloor) {
    stage("wall", "{\"format\": \"stage-new-v1\", \"start\": {\"x\": 40, \"y\": 10}}", 256, 128,
          [](int x, int) { return x < 20 ? 0 : 1; });
    // install() is not used here, because it would finish the install, after which the floor can
    // no longer be asked about.
    modsFixtureInit(dir.path, {"a"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(nsScan(&host), 1);
    testing::internal::GetCapturedStderr();
    struct Point {
        int x, y, at;
    };
    // The floor is closed below x = 20, so 19 and 20 are the two sides of the wall. (255, 127) is
    // the last pixel of the map, and 256 and 128 are the first values outside it.
    const Point points[] = {{0, 0, NS_CLOSED},     {19, 10, NS_CLOSED},   {20, 10, NS_OPEN},    {255, 127, NS_OPEN},
                            {256, 10, NS_OFF_MAP}, {40, 128, NS_OFF_MAP}, {-1, 10, NS_OFF_MAP}, {40, -1, NS_OFF_MAP}};
    // The size may be left out by passing null for both pointers.
    for (const Point& p : points) EXPECT_EQ(nsLanding("a:wall", p.x, p.y, nullptr, nullptr), p.at) << p.x << ", " << p.y;
    // The map's size comes with a stage being built, and only then.
    int w = 0, h = 0;
    EXPECT_EQ(nsLanding("a:wall", 256, 10, &w, &h), NS_OFF_MAP);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 128);
    // Cleared so that values left from the call above cannot pass for a size given with an unknown
    // stage.
    w = h = 0;
    EXPECT_EQ(nsLanding("a:other", 40, 10, &w, &h), NS_UNKNOWN);
    EXPECT_EQ(w + h, 0);
    msSeal();
    nsInstall();
    // The same stage was known before the install, and (40, 10) is open ground; now the lookup no
    // longer holds it.
    EXPECT_EQ(nsLanding("a:wall", 40, 10, nullptr, nullptr), NS_UNKNOWN);
}

// The slots and areas are the numbers that a stage's sections would add. They go to nsCheck
// directly, so no section has to be written into the documents.
struct Check {
    Px trig, area;
    int slots, areas;
    const char* reason;  // null: accepted
};

TEST_F(StageNew, TheLayersAreCheckedAgainstTheSlotsAndAreasTheSectionsAdd) {
    // 0x43 is 2 << 5 | 3, direction 2 and slot 3. Slots count from 0, so three added slots (0 to
    // 2) are too few and four are enough.
    const Px trigger43 = [](int x, int y) { return x == 7 && y == 9 ? 0x43 : 0; };
    // Columns 51 to 100 hold area 1 and those from 101 on area 2. Areas count from 1, so value 2
    // needs two added areas.
    const Px area2 = [](int x, int) { return x > 100 ? 2 : x > 50 ? 1 : 0; };
    const Check cases[] = {
        {trigger43, nullptr, 3, 0,
         "the trigger layer names the slot 3 (a cell holds direction << 5 | slot) and the stage's \"slots\".\"add\" "
         "gives 3 slot(s): slots count from 0, in the order they are added"},
        {trigger43, nullptr, 4, 0, nullptr},
        {nullptr, area2, 0, 1,
         "the area layer holds the area 2 and the stage's \"battles\".\"add\" gives 1 area(s): an area cell n is the "
         "n-th area added, from 1"},
        {nullptr, area2, 0, 2, nullptr},
        {nullptr, nullptr, 0, 0, nullptr},  // no triggers.png: no slot to check
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        stage("c" + std::to_string(i), kStart, 128, 128, nullptr, cases[i].trig, cases[i].area);
    modsFixtureInit(dir.path, {"a"});
    testing::internal::CaptureStderr();
    // The scan keeps all five, the two that nsCheck refuses below included: it does not compare
    // the layers with the sections.
    EXPECT_EQ(nsScan(&host), 5);
    testing::internal::GetCapturedStderr();
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const SmNewInfo info = {cases[i].slots, cases[i].areas};
        char why[SM_WHY_CAP] = "";
        const std::string key = "a:c" + std::to_string(i);
        // 1 means refused, with the reason in why; on 0 the buffer stays empty.
        EXPECT_EQ(nsCheck(key.c_str(), &info, why, sizeof why), cases[i].reason ? 1 : 0) << i;
        EXPECT_STREQ(why, cases[i].reason ? cases[i].reason : "") << i;
    }
    const SmNewInfo none = {};
    // A key that is not known is no fault, and a null buffer of size 0 is accepted with it.
    EXPECT_EQ(nsCheck("a:unknown", &none, nullptr, 0), 0);
    // A refused stage keeps its mode but is not installed.
    msSeal();
    nsRefuse("a:c0");
    plogSetSettings(PLOG_MODS, "stages");
    testing::internal::CaptureStderr();
    // Four of the five are installed. nsCheck found fault with c2 as well, but its verdict alone
    // removes nothing: a stage is left out once nsRefuse has been called for it, as for c0.
    EXPECT_EQ(nsInstall(), 4);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("a:c0"), std::string::npos) << log;
    EXPECT_EQ(msByKey("a:c0"), nullptr);
}

TEST_F(StageNew, TwoModsAddingOneFolderNameGetTwoStages) {
    stage("cave", kStart, 128, 128);
    const std::string b = dir.path + "/b/stages/cave";
    modsFixtureAdd(dir.path, "b");
    fs::create_directories(b);
    // Mod b gets the same folder name with the same contents, so that the mod's prefix is all that
    // tells the two keys apart.
    fs::copy(dir.path + "/a/stages/cave", b, fs::copy_options::recursive);
    modsFixtureInit(dir.path, {"a", "b"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(nsScan(&host), 2);
    testing::internal::GetCapturedStderr();
    msSeal();
    // The modes are given out one after the other in the order of the mods, a before b.
    EXPECT_EQ(msModeOfKey("a:cave"), 0x300);
    EXPECT_EQ(msModeOfKey("b:cave"), 0x301);
}

TEST_F(StageNew, APillowBuiltStageDecodesBackToItsPictures) {
    const std::string py = codec_test::pythonWith("PIL");
    // Without the library the test is skipped and not failed, since the pictures cannot be made.
    if (py.empty()) GTEST_SKIP() << "no python3 with Pillow";
    const std::string d = dir.path + "/a/stages/built";
    fs::create_directories(d);
    const std::string tool = QZK_SOURCE_DIR "/tests/pc/shim/stage_new_reference.py";
    std::string out;
    // The script's "make" fills the folder with its own pictures and document, so this stage does
    // not come from the PNG writer used by the other tests.
    ASSERT_EQ(codec_test::run(py + " " + tool + " make " + d, &out), 0) << out;
    int kept = 0;
    const std::string log = install(&kept);
    ASSERT_EQ(kept, 1) << log;
    const MsStage* s = msByKey("a:built");
    ASSERT_TRUE(s);
    // The served bytes are written out as plain files for the script, which decodes them with code
    // of its own and compares them with the pictures in d.
    codec_test::writeFile(dir.file("pack"), file(s->packFile));
    codec_test::writeFile(dir.file("layers"), file(s->layerFile));
    EXPECT_EQ(codec_test::run(py + " " + tool + " check " + dir.file("pack") + " " + dir.file("layers") + " " + d, &out),
              0);
    // The exit status and the printed word must both agree before the stage counts as the same.
    EXPECT_EQ(out, "same\n");
}

}  // namespace
