// What --validate-mod(s) and the start's log say of mods over the whole-game
// disc, as a modder meets it: the guide's mole, a partner form's model, drawn
// by an enemy as well; a disc partner's icon given alone; one thing of every
// kind changed by two and by three mods; links that loop in a mod's folders.
#include "fixtures/disc_builder.h"
#include "fixtures/game_disc.h"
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

class ModMessagesRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { gameDiscOnce(&disc, "mod_messages_run"); }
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

    static int count(const std::string& text, const std::string& line) {
        int n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) n++;
        return n;
    }
    // The lines of the report of mod name.
    static std::string reportOf(const std::string& out, const std::string& name) {
        const size_t at = out.find("\nmod " + name + " (");
        if (at == std::string::npos) return "";
        const size_t end = out.find("\nmod ", at + 1);
        return out.substr(at + 1, (end == std::string::npos ? out.find("\nsummary: ", at) : end) - at);
    }
};

GameDiscOnce ModMessagesRun::disc;

// The mole's model.json names its own side's template (as an exported one
// does) and fills no slot but the idle ones; an enemy draws the mole too.
// The enemy's line says what the battle does: the model is drawn, the
// base's fighter gives the place and camera. Each motion slot a side plays
// that the model leaves empty is said once, led by the model's file: on a
// fresh bake not those the bake's own warning names, and from the cache,
// where the bake says nothing, every one. The validator's label is its only
// word for a warning.
TEST_F(ModMessagesRun, AModelAnEnemyDrawsTooIsSaidAsTheBattleDrawsIt) {
    const std::string m = modsFixtureAdd(tmp + "/user/mods", "m", R"({"format": "mod-v1", "kind": "content"})");
    fs::create_directories(m + "/vaskrel");
    fs::copy(fs::path(QZK_SOURCE_DIR) / "docs/modding/examples/tonic/vaskrel/mole", m + "/vaskrel/mole",
             fs::copy_options::recursive);
    const std::string meta = m + "/vaskrel/mole/model/model.json";
    std::string text = fileText(meta);
    const std::string fill = "\"fill\": \"idle\"";
    ASSERT_NE(text.find(fill), std::string::npos) << text;
    gameDiscWriteData({{"model.json", text.replace(text.find(fill), fill.size(), "\"template\": \"qzk:vaskrel/100\"")}},
                      m + "/vaskrel/mole/model");
    gameDiscWriteData(
        {{"foe/vaskrel.json", R"({"format": "vaskrel-vaskrel-v1", "base": 200, "title": {"eng": "Foe"}, "model": "m:mole"})"}},
        m + "/vaskrel");

    const std::string drawn = "vaskrel/foe/vaskrel.json vaskrel \"m:foe\" model \"m:mole\": its \"template\" "
                              "qzk:vaskrel/100 is not an original enemy, so the base's fighter gives the battle its "
                              "place and camera (the model is drawn all the same)\n";
    const std::string bakeWarning = "motion slots [2, 3, 4, 10, 11, 12, 14] are not mapped: fighters need [0, 1, 2, 3, "
                                    "4, 10, 11, 12, 14] (the effect scripts of the donor play them; see \"fill\")\n";
    const struct {
        int slot;
        const char* label;
        bool beyondTheBake;  // a slot a partner form plays that the bake's warning does not name
    } slots[] = {{2, "miss", false},           {3, "flinch", false},          {4, "hit", false},
                 {10, "knock out", false},     {11, "survived hit", false},   {12, "entrance", false},
                 {13, "blast entrance", true}, {14, "attack", false},         {20, "attack, script 6", true},
                 {32, "attack, script 8", true}};
    // The validation bakes the model afresh; the start and a second
    // validation take it from the cache.
    const struct {
        const char* name;
        bool validation, fresh;
    } runs[] = {{"validation", true, true}, {"start", false, false}, {"validation again", true, false}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        const ProgramRun r = run.validation ? runProgram(tmp, "", {disc.img.cue, "--validate-mod", "m"})
                                            : runProgram(tmp, "", {disc.img.cue, "10"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        // The validator's lines and the log's, the mod's folder left out of those.
        const std::string lines = run.validation ? r.out : r.err;
        const std::string lead = run.validation ? "  warning " : m + "/";
        // The report's label says it is a warning once; the log's line says it in words.
        const std::string model =
            "vaskrel/mole/model/model.json model \"m:mole\"" + std::string(run.validation ? ": " : " warning: ");
        EXPECT_EQ(count(lines, lead + drawn), 1) << lines;
        EXPECT_EQ(count(lines, lead + model + bakeWarning), run.fresh ? 1 : 0) << lines;
        for (const auto& s : slots) {
            const std::string line = lead + model + "motion slot " + std::to_string(s.slot) + " (" + s.label +
                                     ") has no animation: ";
            EXPECT_EQ(count(lines, line), run.fresh && !s.beyondTheBake ? 0 : 1) << s.slot << "\n" << lines;
        }
        EXPECT_EQ(count(lines, " motion slot"), run.fresh ? 4 : 10) << lines;
        EXPECT_EQ(count(lines, "\"m:mole\" warning: "), run.validation ? 0 : 10) << lines;
        EXPECT_EQ(lines.find("must be an original"), std::string::npos) << lines;
    }
}

// A mod that gives only a disc partner's icon: the start takes the icon and
// says nothing of the partner's field sprite, whose sprite.json the partner
// export wrote into the data folder to describe the disc's sprite (a disc
// partner's folder gives only frames), and the validator finds nothing.
TEST_F(ModMessagesRun, ADiscPartnersIconAloneSaysNothingOfItsExportedSprite) {
    ProgramRun r = runProgram(tmp, "", {disc.img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string key;
    for (const auto& e : fs::directory_iterator(tmp + "/user/data/partners"))
        if (e.is_directory() && (key.empty() || e.path().filename().string() < key)) key = e.path().filename().string();
    const std::string exported = tmp + "/user/data/partners/" + key;
    ASSERT_NE(fileText(exported + "/field/sprite.json"), "") << key;
    const std::string m = modsFixtureAdd(tmp + "/user/mods", "icon", R"({"format": "mod-v1", "version": "1.0.0"})");
    gameDiscWriteData({{"partners/" + key + "/icon.png", fileText(exported + "/icon.png")}}, m);
    r = runProgram(tmp, "", {disc.img.cue, "--validate-mod", "icon"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "validating 1 mod\nmod icon (1.0.0, assets)\n  ok\nsummary: 1 mod, 0 with errors, 0 errors, 0 "
                     "warnings, 0 skipped\n")
        << r.err;
    r = runProgram(tmp, "", {disc.img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[partners] override " + key + "/icon.png from mods/icon\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(key + "/field"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(" rejected"), std::string::npos) << r.err;
}

// Two and three mods that change one thing, for every kind the modding
// guide lists whose file stands in for one of the game's (a text file, a
// stage's map tile, a picture, a sprite's frame, a menu's and a map object's
// piece, a card's face, a disc partner's picture and follower frame, a
// movie, a disc file) and for one field of a stage's
// slot: --validate-mods says it at each mod that lost and the log in a line
// of its own once the game reads it, each with the mod that wins, the last
// in the load order, as they say a table's field.
TEST_F(ModMessagesRun, EveryKindTwoOrThreeModsChangeIsSaidWithTheLast) {
    // The first start exports the disc into the data folder, where a modder
    // takes the files to change.
    ProgramRun first = runProgram(tmp, "", {disc.img.cue, "10"});
    ASSERT_EQ(first.code, 0) << first.err;
    const std::string data = tmp + "/user/data/";
    const std::vector<uint8_t> tile = fixIndexedPngOf(32, 32, {{0, 0, 0, 0}, {90, 90, 90, 255}}, [](int, int) { return 1; });
    // A disc partner's folder, as the partner export names it.
    std::string key;
    for (const auto& e : fs::directory_iterator(data + "partners"))
        if (e.is_directory() && (key.empty() || e.path().filename().string() < key)) key = e.path().filename().string();
    const std::string partner = "partners/" + key + "/";
    const struct {
        std::string mod;   // the mods are <mod>1, <mod>2, <mod>3
        std::string path;  // the file each mod holds
        std::string bytes;
        std::string what;  // what the lines name
        bool start;        // read in the start's ten frames, so said in their log
    } kinds[] = {
        {"text", "text/eng/esamtmap.json", fileText(data + "text/eng/esamtmap.json"), "", false},
        {"tile", "stages/s780/tiles/03_03.png", std::string(tile.begin(), tile.end()), "", false},
        {"slot", "stages/s200/stage.json",
         R"({"format": "stage-patch-v1", "slots": {"patch": [{"index": 0, "x": 40}]}})",
         "stages/s200/stage.json slot 0 \"x\"", true},
        {"picture", "images/screen/tlogo01/00.png", fileText(data + "images/screen/tlogo01/00.png"), "", false},
        {"frame", "sprites/chara0/000.png", fileText(data + "sprites/chara0/000.png"), "", false},
        {"menu", "menus/stfrpt/f027p00.png", fileText(data + "menus/stfrpt/f027p00.png"), "", false},
        {"object", "stages/s210/objects/f001p00.png", fileText(data + "stages/s210/objects/f001p00.png"), "", false},
        {"face", "cards/c001/face.png", fileText(data + "cards/c001/face.png"), "", false},
        {"video", "video/MOVIEOPN.avi",
         fileText(std::string(QZK_SOURCE_DIR) + "/docs/modding/examples/brighter/video/MOVIEOPN.avi"), "", true},
        {"file", "files/dat/field/actors.bin", fileText(data + "raw/dat/field/actors.bin"), "", true},
        {"icon", partner + "icon.png", fileText(data + partner + "icon.png"), "", true},
        {"portrait", partner + "portrait.png", fileText(data + partner + "portrait.png"), "", true},
        {"follower", partner + "field/000.png", fileText(data + partner + "field/000.png"), "", false},
    };
    for (const int mods : {2, 3}) {
        SCOPED_TRACE(std::to_string(mods) + " mods");
        fs::remove_all(tmp + "/user/mods");
        for (const auto& k : kinds) {
            ASSERT_FALSE(k.bytes.empty()) << k.path;
            for (int n = 1; n <= mods; n++)
                gameDiscWriteData({{k.path, k.bytes}}, modsFixtureAdd(tmp + "/user/mods", k.mod + std::to_string(n)));
        }
        ProgramRun v = runProgram(tmp, "", {disc.img.cue, "--validate-mods"});
        EXPECT_EQ(v.code, 0) << v.out << v.err;
        ProgramRun g = runProgram(tmp, "", {disc.img.cue, "10"});
        ASSERT_EQ(g.code, 0) << g.err;
        for (const auto& k : kinds) {
            SCOPED_TRACE(k.mod);
            const std::string what = k.what.empty() ? k.path : k.what, last = k.mod + std::to_string(mods);
            // Each mod that lost is told the last, once; the last is told nothing.
            for (int n = 1; n < mods; n++) {
                const std::string lost = k.mod + std::to_string(n);
                EXPECT_EQ(count(reportOf(v.out, lost), "\n  warning " + what + " is changed by mods/" + last +
                                                           " too, which loads later and wins\n"),
                          1)
                    << v.out;
                EXPECT_EQ(count(g.err, "[mods] " + what + ": mods/" + last + " wins over mods/" + lost +
                                           " (the later in the load order)\n"),
                          k.start ? 1 : 0)
                    << g.err;
            }
            EXPECT_EQ(count(reportOf(v.out, last), what), 0) << v.out;
            EXPECT_EQ(count(v.out, " " + what + " is changed by "), mods - 1) << v.out;
            EXPECT_EQ(count(g.err, "[mods] " + what + ": "), k.start ? mods - 1 : 0) << g.err;
        }
    }
}

// A mod whose images/ holds eight links back to itself, beside a second mod
// that holds the same picture: the start's walk of its folders (the
// pictures' source index) reads each folder once and the log says the loop
// once; the validator names the loop once as well, and the picture the two
// mods hold is still said to be won by the later.
TEST_F(ModMessagesRun, EightLinksBackToAModsImagesAreSaidOnceAndHoldNothingUp) {
    // The first start exports the picture the two mods take.
    const ProgramRun first = runProgram(tmp, "", {disc.img.cue, "10"});
    ASSERT_EQ(first.code, 0) << first.err;
    const std::string picture = "images/screen/tlogo01/00.png";
    const std::string bytes = fileText(tmp + "/user/data/" + picture);
    ASSERT_NE(bytes, "");
    const std::string mods = tmp + "/user/mods";
    for (const char* name : {"a", "b"}) {
        const std::string m = modsFixtureAdd(mods, name, R"({"format": "mod-v1"})");
        gameDiscWriteData({{picture, bytes}}, m);
    }
    for (int i = 1; i <= 8; i++) fs::create_directory_symlink(".", mods + "/b/images/l" + std::to_string(i));

    const ProgramRun start = runProgram(tmp, "", {disc.img.cue, "10"});
    ASSERT_EQ(start.code, 0) << start.err;
    const std::string loop = mods + "/b/images/l1 is not followed: it leads to " + mods +
                             "/b/images, a folder that holds it (a loop) (and 7 more links to folders already read)\n";
    EXPECT_EQ(timesIn(start.err, loop), 1u) << start.err;
    EXPECT_EQ(timesIn(start.err, " is not followed: "), 1u) << start.err;

    // The picture is weighed as the game reads it, as the validator does.
    const ProgramRun check = runProgram(tmp, "", {disc.img.cue, "--validate-mod", "b"});
    EXPECT_EQ(timesIn(check.out, "  warning " + picture + " is changed by mods/a too; this mod loads later and wins\n"),
              1u)
        << check.out;
    EXPECT_EQ(timesIn(check.out, "  warning images/l1 is not followed: it leads to images, a folder that holds it (a "
                                 "loop) (and 7 more links to folders already read)\n"),
              1u)
        << check.out;
    EXPECT_EQ(timesIn(check.out, " is not followed: "), 1u) << check.out;
}

}  // namespace
