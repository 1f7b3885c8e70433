// The program's --validate-mod(s) over a fixture disc, as a modder runs it:
// a stage folder names what the disc cannot take (its patch still plays),
// links out of a mod's folder are named and read through by nothing, every
// misnamed picture and sound is named, and a mod.json or content file nested
// too deep says so.
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/images_fixture.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/png_fixture.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<FixRgba> kPal = {{0, 0, 0, 0}, {0, 0, 0, 255}, {200, 40, 40, 255}, {40, 200, 40, 255}};

class ModValidateRun : public ::testing::Test {
  protected:
    std::string tmp, mods, discRel, discRel2;
    DiscImage img;

    // The start disc with a picture file of two 8x2 4-bit pictures, and the
    // map objects and tiles of stage 201 but of no other stage.
    void SetUp() override {
        tmp = discTempDir("mod_validate_run");
        mods = tmp + "/user/mods";
        SynthTables tables = synthTables(9);
        DiscSpec spec = synthStartDisc(tables);
        spec.files.push_back(imgFixLogoFile());
        spec.files.push_back(discFile("AAA/DAT/FIELD/STAGE/S201MASK.BIN", imgFixTable({})));
        spec.files.push_back(discFile("AAA/DAT/Z_STAGE/S201PACK.BIN", std::vector<uint8_t>(2048, 0)));
        std::string err;
        ASSERT_TRUE(discBuild(spec, tmp + "/disc", &img, &err)) << err;
        // Two files of the disc, as a mod names them under files/.
        size_t f = 0;
        for (std::string* rel : {&discRel, &discRel2}) {
            while (tables.sectors[f] == 0) f++;
            char name[64];
            snprintf(name, sizeof name, "d%zu/f%04zu.bin", f / 500, f);
            *rel = name;
            f++;
        }
    }
    void TearDown() override { discRemoveTree(tmp); }

    std::string mod(const std::string& name, const std::string& json = "") {
        return modsFixtureAdd(mods, name, json.empty() ? R"({"format": "mod-v1", "version": "1.0.0"})" : json);
    }
    static void put(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static void put(const std::string& path, const std::vector<uint8_t>& bytes) {
        put(path, std::string(bytes.begin(), bytes.end()));
    }
    static void link(const std::string& target, const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        fs::create_symlink(target, path);
    }
    ProgramRun validate(const std::vector<std::string>& tool) {
        std::vector<std::string> args = {img.cue};
        args.insert(args.end(), tool.begin(), tool.end());
        return runProgram(tmp, "", args);
    }
};

// Stage 200 is in the game but the disc has neither its map objects nor its
// tiles: the folder's objects and tiles are named, its patch is not, and a
// start on the stage applies the patch. Stage 201's objects and tiles go into
// files the disc has.
TEST_F(ModValidateRun, AStageFolderNamesWhatTheDiscLacksAndItsPatchPlays) {
    const std::string m = mod("harbor");
    put(m + "/stages/s200/stage.json",
        R"({"format": "stage-patch-v1", "events": {"add": [{"key": "bell", "script": [["end"]]}]}})");
    put(m + "/stages/s200/objects/f000p00.png", fixIndexedPngOf(8, 8, kPal, [](int x, int) { return x % 4; }));
    fs::create_directories(m + "/stages/s200/tiles");
    fs::create_directories(m + "/stages/s201/objects");
    fs::create_directories(m + "/stages/s201/tiles");
    put(m + "/stages/s202/stage.json", R"({"format": "stage-patch-v1"})");
    ProgramRun r = validate({"--validate-mod", "harbor"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "validating 1 mod\n"
              "mod harbor (1.0.0, assets)\n"
              "  warning stages/s200/objects ignored: the disc has no map objects of stage 200 "
              "(AAA/DAT/FIELD/STAGE/S200MASK.BIN)\n"
              "  warning stages/s200/tiles ignored: the disc has no map tiles of stage 200 (no S200 pack in "
              "AAA/DAT/Z_STAGE)\n"
              "  ok (with warnings)\n"
              "summary: 1 mod, 0 with errors, 0 errors, 2 warnings, 0 layers not checked\n")
        << r.err;

    r = runProgram(tmp, "QZK_LOG=mods QZK_LOG_CHANNELS=stages", {img.cue, "1200", "", "0", "warp:200,reach:200"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("end: reached mode 0x200 -> end of run\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("[stages] WSTAG200: slots 0 patched, 0 added, 0 removed; events 0 patched, 1 added;"),
              std::string::npos)
        << r.err;
}

// Links out of the mod's folder, of every kind a reader meets: each is one
// error naming the entry, and nothing behind it is listed or read (the
// pictures and files behind them would give findings of their own). Links
// that stay inside are followed as the game follows them; one back to a
// folder above is not walked again; a hidden one is never read and not named.
TEST_F(ModValidateRun, LinksOutOfTheModAreRefusedAndNothingIsReadThroughThem) {
    const std::string out = tmp + "/outside", m = mod("harbor");
    put(out + "/etc/a.bin", "a");
    put(out + "/etc/sub/b.bin", "b");
    put(out + "/etc/x.wav", "not a wav");
    put(out + "/etc/notes/n.txt", "n");
    put(out + "/etc/tiles/00_00.png", "not a png");
    put(out + "/etc/s201/tiles/00_00.png", "not a png");
    put(out + "/img/screen/tlogo01/01.png", fixIndexedPngOf(9, 9, kPal, [](int, int) { return 1; }));
    put(out + "/secret.png", fixIndexedPngOf(9, 9, kPal, [](int, int) { return 1; }));
    put(out + "/secret.bin", "secret");
    link(out + "/etc", m + "/files/dat");
    link(out + "/secret.bin", m + "/files/" + discRel);
    put(m + "/images/screen/tlogo01/00.png", fixIndexedPngOf(8, 2, kPal, [](int x, int y) { return (x + y) % 4; }));
    link(out + "/secret.png", m + "/images/screen/tlogo01/01.png");
    link(out + "/etc", m + "/audio/SE01");
    link(out + "/secret.bin", m + "/video/MOVIEOPN.avi");
    link(out + "/etc", m + "/stages/s200");
    link(out + "/secret.bin", m + "/stages/s201/tiles/00_00.png");
    link(out + "/etc", m + "/.cache");
    // Inside: another disc file's replacement kept in a hidden folder, and a
    // link back to the folder above.
    put(m + "/.store/bytes", "modded bytes");
    link("../../.store/bytes", m + "/files/" + discRel2);
    link("..", m + "/files/" + fs::path(discRel2).parent_path().string() + "/loop");
    ProgramRun r = validate({"--validate-mod", "harbor"});
    EXPECT_EQ(r.code, 1) << r.err;
    auto refusedBy = [](const std::string& name) {
        return " refused: a link that leads outside mod " + name + "'s folder\n";
    };
    const std::string refused = refusedBy("harbor");
    EXPECT_EQ(r.out, "validating 1 mod\n"
                     "mod harbor (1.0.0, assets)\n"
                     "  error   audio/SE01" + refused +
                     "  error   files/" + discRel + refused +
                     "  error   files/dat" + refused +
                     "  error   images/screen/tlogo01/01.png" + refused +
                     "  error   stages/s200" + refused +
                     "  error   stages/s201/tiles/00_00.png" + refused +
                     "  error   video/MOVIEOPN.avi" + refused +
                     "summary: 1 mod, 1 with errors, 7 errors, 0 warnings, 0 layers not checked\n")
        << r.err;

    // Whole folders of each reader.
    const std::string whole = mod("whole"), top = mod("top");
    link(out + "/etc", whole + "/audio");
    link(out + "/etc", whole + "/video");
    link(out + "/img", whole + "/images");
    link(out + "/etc/tiles", whole + "/stages/s201/tiles");
    link(out + "/etc", top + "/stages");
    r = validate({"--validate-mod", "whole"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "validating 1 mod\n"
                     "mod whole (1.0.0, assets)\n"
                     "  error   audio" + refusedBy("whole") +
                     "  error   images" + refusedBy("whole") +
                     "  error   stages/s201/tiles" + refusedBy("whole") +
                     "  error   video" + refusedBy("whole") +
                     "summary: 1 mod, 1 with errors, 4 errors, 0 warnings, 0 layers not checked\n")
        << r.err;
    r = validate({"--validate-mod", "top"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "validating 1 mod\n"
                     "mod top (1.0.0, assets)\n"
                     "  error   stages" + refusedBy("top") +
                     "summary: 1 mod, 1 with errors, 1 error, 0 warnings, 0 layers not checked\n")
        << r.err;

    // The start refuses the picture once, and never reads it.
    r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string line = "[files] " + m + "/images/screen/tlogo01/01.png refused: a link that leads outside mod "
                             "harbor's folder (" + m + ")\n";
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(line), r.err.rfind(line)) << r.err;
    EXPECT_EQ(r.err.find("9x9"), std::string::npos) << r.err;
}

// Pictures, tiles and sounds whose names no reader reads are each named with
// the name it wants, a name beginning with "." among them when it ends in the
// kind the folder holds; the system's hidden files are passed over.
TEST_F(ModValidateRun, EveryMisnamedPictureAndSoundIsNamed) {
    const std::string m = mod("harbor");
    const std::vector<uint8_t> png = fixIndexedPngOf(8, 2, kPal, [](int x, int) { return x % 4; });
    for (const char* name : {"00.png", "01.PNG", "..00.png", "x00.png", "00_1.png", ".DS_Store"})
        put(m + "/images/screen/tlogo01/" + name, png);
    put(m + "/images/00.png", png);
    put(m + "/images/screen/notes.txt", "n");
    put(m + "/images/screen/tlogo01/01_02_03.png", png);  // a picture's name, of a picture the file lacks
    put(m + "/images/screen/nosuch/00.png", png);         // of a file the disc lacks
    for (const char* name : {"..00.wav", "x00.wav", "._vag_001", "loop.json"}) put(m + "/audio/SE01/" + name, "x");
    for (const char* name : {"..00.png", "00_0.png", ".hidden"}) put(m + "/stages/s201/tiles/" + name, png);
    ProgramRun r = validate({"--validate-mod", "harbor"});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string picture = " is ignored (a picture is images/<folder>/<file>/<nn>.png, e.g. "
                                "images/screen/tlogo01/00.png)\n";
    const std::string sound = " ignored: only vag_NNN.wav and seq_<package>_<record>.wav are read\n";
    EXPECT_EQ(r.out, "validating 1 mod\n"
                     "mod harbor (1.0.0, assets)\n"
                     "  warning images/00.png" + picture +
                     "  warning images/screen/nosuch/00.png is ignored: the disc has no picture file screen/nosuch "
                     "(data/images holds them by name)\n"
                     "  warning images/screen/notes.txt" + picture +
                     "  warning images/screen/tlogo01/..00.png" + picture +
                     "  warning images/screen/tlogo01/00_1.png" + picture +
                     "  warning images/screen/tlogo01/01_02_03.png is ignored: screen/tlogo01 has no picture 01_02_03 "
                     "(data/images/screen/tlogo01 holds its pictures)\n"
                     "  warning images/screen/tlogo01/x00.png" + picture +
                     "  warning SE01/..00.wav" + sound +
                     "  warning SE01/x00.wav" + sound +
                     "  warning stages/s201/tiles/..00.png ignored: a tile is <RR>_<CC>.png\n"
                     "  warning stages/s201/tiles/00_0.png ignored: a tile is <RR>_<CC>.png\n"
                     "  ok (with warnings)\n"
                     "summary: 1 mod, 0 with errors, 0 errors, 11 warnings, 0 layers not checked\n")
        << r.err;
}

// A mod.json of 100,000 nested lists, and a content file a level deeper than
// the reader takes, say that they are nested too deep and where.
TEST_F(ModValidateRun, JsonNestedTooDeepSaysSo) {
    const std::string deep = mod("deep", "{\"format\": \"mod-v1\", \"x\": " + std::string(100000, '[') +
                                             std::string(100000, ']') + "}");
    const std::string m = mod("deeper", R"({"format": "mod-v1", "version": "1.0.0", "kind": "content"})");
    put(m + "/content/items.json",
        "{\"format\": \"items-v1\", \"new\": " + std::string(24, '[') + "1" + std::string(24, ']') + "}");
    // Each keeps its own line, though one's folder name begins the other's.
    ProgramRun r = validate({"--validate-mod", "deep"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "validating 1 mod\n"
                     "mod deep\n"
                     "  error   mod.json: arrays nested too deep at byte 27\n"
                     "summary: 1 mod, 1 with errors, 1 error, 0 warnings, 0 layers not checked\n")
        << r.err;
    r = validate({"--validate-mod", "deeper"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "validating 1 mod\n"
                     "mod deeper (1.0.0, content)\n"
                     "  error   content/items.json rejected: nested more than 24 levels deep at line 1, column 55\n"
                     "summary: 1 mod, 1 with errors, 1 error, 0 warnings, 0 layers not checked\n")
        << r.err;
    r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    EXPECT_NE(r.err.find("[mods] " + deep + " rejected: mod.json: arrays nested too deep at byte 27\n"),
              std::string::npos)
        << r.err;
}

}  // namespace
