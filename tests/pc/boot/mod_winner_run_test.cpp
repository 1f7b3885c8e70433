// Which of two mods that hold one file wins, as the log (once the game reads
// the file) and --validate-mods say it over the whole-game disc: the game's
// reader of each kind decides (a mod's file it refuses wins over nothing and
// loses nothing), and the validator names the winner in the game's load
// order.
#include "fixtures/game_disc.h"
#include "fixtures/media_files.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/png_fixture.h"
#include "fixtures/program_run.h"
#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ModWinnerRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { gameDiscOnce(&disc, "mod_winner_run"); }
    static void TearDownTestSuite() { discRemoveTree(disc.dir); }
    static GameDiscOnce disc;

    // The user folder of each test is its own, with the disc's data files.
    std::string tmp;
    void SetUp() override {
        ASSERT_TRUE(disc.ok) << disc.why;
        tmp = disc.dir + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        gameDiscWriteData(disc.files, tmp + "/user/data");
    }
    void TearDown() override { fs::remove_all(tmp); }

    // The lines of the report of mod name.
    static std::string reportOf(const std::string& out, const std::string& name) {
        const size_t at = out.find("\nmod " + name + " (");
        if (at == std::string::npos) return "";
        const size_t end = out.find("\nmod ", at + 1);
        return out.substr(at + 1, (end == std::string::npos ? out.find("\nsummary: ", at) : end) - at);
    }
    // The first folder of the data folder's topic, as its export names it.
    std::string firstFolder(const std::string& topic) const {
        std::string key;
        for (const auto& e : fs::directory_iterator(tmp + "/user/data/" + topic))
            if (e.is_directory() && (key.empty() || e.path().filename().string() < key))
                key = e.path().filename().string();
        return key;
    }
};

GameDiscOnce ModWinnerRun::disc;

// For every kind of file that stands in for one of the game's, mod <kind>a
// holds a good one and <kind>b, later in the load order, the same name
// holding no file of that kind: the start's log names no winner and b's
// refusal, the validator tells a nothing and b that its file is refused;
// what the game reads at its start comes from a.
TEST_F(ModWinnerRun, ALaterModsRefusedFileLosesToTheFileTheGameTakes) {
    // The first start exports the disc into the data folder, where a modder
    // takes the files to change.
    ProgramRun first = runProgram(tmp, "", {disc.img.cue, "10"});
    ASSERT_EQ(first.code, 0) << first.err;
    const std::string data = tmp + "/user/data/";
    const std::vector<uint8_t> tile = fixIndexedPngOf(32, 32, {{0, 0, 0, 0}, {90, 90, 90, 255}}, [](int, int) { return 1; });
    const std::vector<uint8_t> wav = wavBytes(1, 44100, std::vector<int16_t>(400, 900));
    const std::string partner = "partners/" + firstFolder("partners") + "/";
    const struct {
        std::string mod;   // the mods are <mod>a and <mod>b
        std::string path;  // the file each mod holds
        std::string good;
        std::string used;  // the log's line of the start that reads a's, "" where it is read later
    } kinds[] = {
        {"text", "text/eng/esamtmap.json", fileText(data + "text/eng/esamtmap.json"), ""},
        {"tile", "stages/s780/tiles/03_03.png", std::string(tile.begin(), tile.end()), ""},
        {"picture", "images/screen/tlogo01/00.png", fileText(data + "images/screen/tlogo01/00.png"), ""},
        {"frame", "sprites/chara0/000.png", fileText(data + "sprites/chara0/000.png"), ""},
        {"menu", "menus/stfrpt/f027p00.png", fileText(data + "menus/stfrpt/f027p00.png"), ""},
        {"object", "stages/s210/objects/f001p00.png", fileText(data + "stages/s210/objects/f001p00.png"), ""},
        {"face", "cards/c001/face.png", fileText(data + "cards/c001/face.png"), ""},
        {"video", "video/MOVIEOPN.avi",
         fileText(std::string(QZK_SOURCE_DIR) + "/docs/modding/examples/brighter/video/MOVIEOPN.avi"), ""},
        // Sample 1 of the bank the start opens first.
        {"sound", "audio/BANK01/vag_001.wav", std::string(wav.begin(), wav.end()),
         modsFixtureSampleTaken("sounda", "audio/BANK01/vag_001.wav")},
        {"icon", partner + "icon.png", fileText(data + partner + "icon.png"),
         "[partners] override " + partner.substr(9) + "icon.png from mods/icona\n"},
        {"portrait", partner + "portrait.png", fileText(data + partner + "portrait.png"),
         "[partners] override " + partner.substr(9) + "portrait.png from mods/portraita\n"},
        {"follower", partner + "field/000.png", fileText(data + partner + "field/000.png"), ""},
    };
    for (const auto& k : kinds) {
        ASSERT_FALSE(k.good.empty()) << k.path;
        gameDiscWriteData({{k.path, k.good}}, modsFixtureAdd(tmp + "/user/mods", k.mod + "a"));
        gameDiscWriteData({{k.path, "not a picture"}}, modsFixtureAdd(tmp + "/user/mods", k.mod + "b"));
    }
    const ProgramRun v = runProgram(tmp, "", {disc.img.cue, "--validate-mods"});
    const ProgramRun g = runProgram(tmp, "QZK_LOG=mods", {disc.img.cue, "30"});
    ASSERT_EQ(g.code, 0) << g.err;
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.mod);
        const std::string good = reportOf(v.out, k.mod + "a"), bad = reportOf(v.out, k.mod + "b");
        EXPECT_EQ(good.find(" is changed by "), std::string::npos) << good;
        EXPECT_EQ(bad.find(" is changed by "), std::string::npos) << bad;
        EXPECT_EQ(good.find(k.path), std::string::npos) << good;
        EXPECT_NE(bad.find("\n  error   " + k.path + " rejected: "), std::string::npos) << bad;
        EXPECT_EQ(g.err.find("[mods] " + k.path + ": "), std::string::npos) << g.err;
        if (!k.used.empty()) {
            EXPECT_NE(g.err.find(k.used), std::string::npos) << g.err;
        }
    }
}

// The size of the picture in the PNG png, from its header, or 0x0.
std::pair<int, int> pngSize(const std::string& png) {
    if (png.size() < 24) return {0, 0};
    auto be = [&png](size_t at) {
        return (int)((uint8_t)png[at] << 24 | (uint8_t)png[at + 1] << 16 | (uint8_t)png[at + 2] << 8 | (uint8_t)png[at + 3]);
    };
    return {be(16), be(20)};
}

// A PNG of one colour at size w x h.
std::string plainPng(int w, int h) {
    const std::vector<uint8_t> png = fixIndexedPngOf(w, h, {{0, 0, 0, 0}, {200, 40, 40, 255}}, [](int, int) { return 1; });
    return std::string(png.begin(), png.end());
}

// The document with its first entry's index past every entry of the file.
std::string indexOutOfRange(std::string doc) {
    const size_t at = doc.find("\"index\": ");
    if (at == std::string::npos) return "";
    const size_t from = at + 9, to = doc.find_first_not_of("0123456789", from);
    return doc.replace(from, to - from, "99999");
}

// For every kind of file that stands in for one of the game's, mod <kind>a
// holds a good one and <kind>b, later in the load order, the same name: in
// one round a file the kind's reader refuses (of the wrong size, with too
// many colours, an index out of range, no file of that kind), in the other a
// file it takes. Both tools
// name the mod whose file the game uses: b where it takes b's, and no winner
// (a's file read) where it refuses b's.
TEST_F(ModWinnerRun, TheWinnerOfTwoModsIsTheModWhoseFileTheReaderTakes) {
    ProgramRun first = runProgram(tmp, "", {disc.img.cue, "10"});
    ASSERT_EQ(first.code, 0) << first.err;
    const std::string data = tmp + "/user/data/";
    const std::vector<uint8_t> wav = wavBytes(1, 44100, std::vector<int16_t>(400, 900));
    const std::string partner = "partners/" + firstFolder("partners") + "/";
    // A good file of data/ and one of the wrong size beside it.
    auto picture = [&data](const std::string& path) {
        const std::string png = fileText(data + path);
        const std::pair<int, int> size = pngSize(png);
        return std::make_pair(png, plainPng(size.first, size.second + 1));
    };
    const auto [logo, logoWrong] = picture("images/screen/tlogo01/00.png");
    const auto [frame, frameWrong] = picture("sprites/chara0/000.png");
    const auto [menu, menuWrong] = picture("menus/stfrpt/f027p00.png");
    const auto [object, objectWrong] = picture("stages/s210/objects/f001p00.png");
    const auto [face, faceWrong] = picture("cards/c001/face.png");
    // A picture of the right size with a colour more than the 16 of the
    // original's palette.
    const std::string logo2 = fileText(data + "images/screen/tlogo01/01.png");
    const std::pair<int, int> logo2Size = pngSize(logo2);
    const std::vector<uint8_t> colours = fixIndexedPngOf(logo2Size.first, logo2Size.second,
                                                         std::vector<FixRgba>(17, FixRgba{9, 9, 9, 255}),
                                                         [](int, int) { return 16; });
    const auto [follower, followerWrong] = picture(partner + "field/000.png");
    const std::string doc = fileText(data + "text/eng/esamtmap.json");
    const struct {
        std::string mod;      // the mods are <mod>a and <mod>b
        std::string path;     // the file each mod holds
        std::string good;     // a's, and b's where the reader takes it
        std::string refused;  // b's where the reader refuses it
        bool start;           // read at the start, which the log's lines show
        std::string used;     // the log's line of the file read, with % for its mod, where the log says it
    } kinds[] = {
        {"text", "text/eng/esamtmap.json", doc, indexOutOfRange(doc), false, ""},
        {"tile", "stages/s780/tiles/03_03.png", plainPng(32, 32), plainPng(16, 16), false, ""},
        {"picture", "images/screen/tlogo01/00.png", logo, logoWrong, false, ""},
        {"palette", "images/screen/tlogo01/01.png", logo2, std::string(colours.begin(), colours.end()), false, ""},
        {"frame", "sprites/chara0/000.png", frame, frameWrong, false, ""},
        {"menu", "menus/stfrpt/f027p00.png", menu, menuWrong, false, ""},
        {"object", "stages/s210/objects/f001p00.png", object, objectWrong, false, ""},
        {"face", "cards/c001/face.png", face, faceWrong, false, ""},
        {"follower", partner + "field/000.png", follower, followerWrong, false, ""},
        // A movie is weighed as the mods load; it plays later.
        {"video", "video/MOVIEOPN.avi",
         fileText(std::string(QZK_SOURCE_DIR) + "/docs/modding/examples/brighter/video/MOVIEOPN.avi"), "not a movie",
         true, ""},
        {"sound", "audio/BANK01/vag_001.wav", std::string(wav.begin(), wav.end()), "not a sound", true,
         modsFixtureSampleTaken("sound%", "audio/BANK01/vag_001.wav")},
        {"icon", partner + "icon.png", fileText(data + partner + "icon.png"), "not a picture", true,
         "[partners] override " + partner.substr(9) + "icon.png from mods/icon%\n"},
        {"portrait", partner + "portrait.png", fileText(data + partner + "portrait.png"), "not a picture", true,
         "[partners] override " + partner.substr(9) + "portrait.png from mods/portrait%\n"},
    };
    // The rounds: b's file refused, both taken, a's file refused.
    for (int round : {0, 1, 2}) {
        const bool takes = round == 1;
        SCOPED_TRACE(round == 0 ? "b's file refused" : takes ? "both files taken" : "a's file refused");
        fs::remove_all(tmp + "/user/mods");
        for (const auto& k : kinds) {
            ASSERT_FALSE(k.good.empty()) << k.path;
            ASSERT_FALSE(k.refused.empty()) << k.path;
            gameDiscWriteData({{k.path, round == 2 ? k.refused : k.good}}, modsFixtureAdd(tmp + "/user/mods", k.mod + "a"));
            gameDiscWriteData({{k.path, round == 0 ? k.refused : k.good}}, modsFixtureAdd(tmp + "/user/mods", k.mod + "b"));
        }
        const ProgramRun v = runProgram(tmp, "", {disc.img.cue, "--validate-mods"});
        const ProgramRun g = runProgram(tmp, "QZK_LOG=mods", {disc.img.cue, "30"});
        ASSERT_EQ(g.code, 0) << g.err;
        for (const auto& k : kinds) {
            SCOPED_TRACE(k.mod);
            const std::string a = k.mod + "a", b = k.mod + "b";
            const std::string good = reportOf(v.out, a), bad = reportOf(v.out, b);
            const std::string lost = "  warning " + k.path + " is changed by mods/" + b + " too, which loads later and wins\n";
            const std::string wins = "[mods] " + k.path + ": mods/" + b + " wins over mods/" + a + " (the later in the load order)\n";
            // The validator tells the mod that lost, and a file refused is
            // said at its mod (a text file's entries are matched with the
            // disc's only as the game opens it).
            EXPECT_EQ(good.find(lost) != std::string::npos, takes) << good;
            EXPECT_EQ(good.find(" is changed by ") != std::string::npos, takes) << good;
            EXPECT_EQ(bad.find(" is changed by "), std::string::npos) << bad;
            if (k.mod != "text") {
                EXPECT_EQ(bad.find("\n  error   " + k.path + " rejected: ") != std::string::npos, round == 0) << bad;
            }
            // The log names the winner once the file is read, and a refused
            // file once.
            EXPECT_EQ(g.err.find("[mods] " + k.path + ": ") != std::string::npos, takes && k.start) << g.err;
            if (takes && k.start) {
                EXPECT_NE(g.err.find(wins), std::string::npos) << g.err;
            }
            const std::string refusal = b + "/" + k.path + " rejected: ", said = b + ": " + k.path + " rejected: ";
            if (k.start) {
                EXPECT_EQ(timesIn(g.err, refusal) + timesIn(g.err, said), round == 0 ? 1u : 0u) << g.err;
            }
            if (!k.used.empty()) {
                std::string used = k.used;
                used.replace(used.find('%'), 1, round == 0 ? "a" : "b");
                EXPECT_NE(g.err.find(used), std::string::npos) << g.err;
            }
        }
        // A disc partner's folder is shared where its readers take files of
        // it from more than one mod.
        EXPECT_EQ(v.out.find("  warning " + partner + " is shared by ") != std::string::npos, takes) << v.out;
    }
}

// With an order line in settings.ini, the validator names the winner the
// game does: the later of the order, though not the later alphabetically;
// a mod the order leaves off still loads in the validation, after those it
// names, and a line with it says that the game does not load it.
TEST_F(ModWinnerRun, TheValidatorsWinnerFollowsTheSettingsOrder) {
    ProgramRun first = runProgram(tmp, "", {disc.img.cue, "10"});
    ASSERT_EQ(first.code, 0) << first.err;
    const std::string path = "text/eng/esamtmap.json", picture = "images/screen/tlogo01/00.png";
    const std::string sample = "audio/BANK01/vag_001.wav";
    const std::string doc = fileText(tmp + "/user/data/" + path), png = fileText(tmp + "/user/data/" + picture);
    const std::vector<uint8_t> wav = wavBytes(1, 44100, std::vector<int16_t>(400, 900));
    const std::string sound(wav.begin(), wav.end());
    ASSERT_FALSE(doc.empty());
    ASSERT_FALSE(png.empty());
    gameDiscWriteData({{path, doc}, {sample, sound}}, modsFixtureAdd(tmp + "/user/mods", "zz"));
    gameDiscWriteData({{path, doc}, {picture, png}, {sample, sound}}, modsFixtureAdd(tmp + "/user/mods", "seaside"));
    gameDiscWriteData({{picture, png}}, modsFixtureAdd(tmp + "/user/mods", "other"));
    gameDiscWriteData({{"settings.ini", "[mods]\norder = zz, seaside\n"}}, tmp + "/user");
    const ProgramRun v = runProgram(tmp, "", {disc.img.cue, "--validate-mods"});
    const ProgramRun g = runProgram(tmp, "", {disc.img.cue, "10"});
    ASSERT_EQ(g.code, 0) << g.err;
    // The sample is weighed as the mods load; the text file once the game opens it.
    EXPECT_NE(g.err.find("[mods] " + sample + ": mods/seaside wins over mods/zz (the later in the load order)\n"),
              std::string::npos)
        << g.err;
    EXPECT_NE(reportOf(v.out, "zz").find("  warning " + path +
                                         " is changed by mods/seaside too, which loads later and wins\n"),
              std::string::npos)
        << v.out;
    const std::string off = " (here, where every mod loads; the [mods] lines of settings.ini leave mods/other off, so "
                            "the game does not load it)\n";
    EXPECT_NE(reportOf(v.out, "seaside").find("  warning " + picture + " is changed by mods/other too, which loads "
                                              "later and wins" + off),
              std::string::npos)
        << v.out;
    EXPECT_EQ(reportOf(v.out, "seaside").find("is changed by mods/zz"), std::string::npos) << v.out;
    EXPECT_EQ(g.err.find("mods/other"), std::string::npos) << g.err;
}

}  // namespace
