// What --validate-mod(s) and the start's log say of mods over the whole-game
// disc, as a modder meets it: the guide's mole, a partner form's model, drawn
// by an enemy as well; a creature's model of no fighter of its side; a disc
// partner's icon given alone; two files of one thing whose names differ only
// in case; a stray frame of a sprite or a disc partner's follower; one thing
// of every kind changed by two and by three mods; links that loop in a mod's
// folders and in the folders it lists one level deep; a table's changed row
// named with the mods that gave its value.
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

// A creature's "model" that gives it no fighter of its own side is said in
// both tools with the reason that fits the value: another new creature's
// model source of the other side is drawn with a warning; a name without a
// colon, a partner, a number of no creature or a value of another kind names
// no original creature; an original of the other side has another layout.
TEST_F(ModMessagesRun, ACreaturesModelOfNoFighterOfItsSideIsSaidWithItsReason) {
    const std::string m = modsFixtureAdd(tmp + "/user/mods", "m", R"({"format": "mod-v1", "kind": "content"})");
    fs::create_directories(m + "/vaskrel");
    fs::copy(fs::path(QZK_SOURCE_DIR) / "docs/modding/examples/tonic/vaskrel/mole", m + "/vaskrel/mole",
             fs::copy_options::recursive);
    const std::string enemy = "an original enemy (a number or \"qzk:vaskrel/<id>\"), not ";
    const std::string none = "; it names no original creature (3 to 470)";
    const struct {
        const char* key;
        int base;  // 200 an enemy, 100 a partner form
        const char* model;
        std::string said;  // after "vaskrel/<key>/vaskrel.json vaskrel \"m:<key>\" "
        bool warned;
    } rows[] = {
        {"source", 200, "\"m:mole\"",
         "model \"m:mole\": it is the model of the partner form \"m:mole\", a fighter of the other side: an enemy "
         "takes a model of its own side, as the two sides' models have other layouts (the model is drawn all the same)",
         true},
        {"bare", 200, "\"mole\"", "field \"model\" rejected: " + enemy + "\"mole\"" + none +
                                      "; a mod's model is named \"<mod>:<key>\"", false},
        {"partner", 200, "\"qzk:partner/3\"", "field \"model\" rejected: " + enemy + "\"qzk:partner/3\"" + none, false},
        {"past", 200, "\"qzk:vaskrel/9999\"", "field \"model\" rejected: " + enemy + "\"qzk:vaskrel/9999\"" + none, false},
        {"kind", 200, "true", "field \"model\" rejected: " + enemy + "true" + none, false},
        {"form", 200, "100", "field \"model\" rejected: " + enemy + "100; the model of a partner form has another layout",
         false},
        {"pal", 100, "200",
         "field \"model\" rejected: an original partner form (a number or \"qzk:vaskrel/<id>\"), not 200; the model of "
         "an enemy has another layout",
         false},
    };
    for (const auto& r : rows)
        gameDiscWriteData({{std::string(r.key) + "/vaskrel.json",
                            R"({"format": "vaskrel-vaskrel-v1", "base": )" + std::to_string(r.base) +
                                R"(, "title": {"eng": "Foe"}, "model": )" + r.model + "}"}},
                          m + "/vaskrel");
    const ProgramRun check = runProgram(tmp, "", {disc.img.cue, "--validate-mod", "m"});
    EXPECT_EQ(check.code, 1) << check.out << check.err;
    const ProgramRun start = runProgram(tmp, "", {disc.img.cue, "10"});
    ASSERT_EQ(start.code, 0) << start.err;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.key);
        const std::string line =
            "vaskrel/" + std::string(r.key) + "/vaskrel.json vaskrel \"m:" + r.key + "\" " + r.said + "\n";
        EXPECT_EQ(count(check.out, std::string(r.warned ? "  warning " : "  error   ") + line), 1) << check.out;
        EXPECT_EQ(count(start.err, m + "/" + line), 1) << start.err;
        EXPECT_EQ(count(start.err, "vaskrel \"m:" + std::string(r.key) + "\" "), 1) << start.err;
    }
    EXPECT_EQ(count(check.out, "\n  "), (int)(sizeof rows / sizeof *rows)) << check.out;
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

// Two files of one thing in one mod whose names differ only in case, in
// sprites/ (two frames, two folders of one sprite) and in video/: the start
// says each pair once, before the game asks for it, with the one it reads,
// in the validator's words.
TEST_F(ModMessagesRun, TwoFilesOfOneThingThatDifferOnlyInCaseAreSaidWithTheOneRead) {
    const ProgramRun first = runProgram(tmp, "", {disc.img.cue, "10"});
    ASSERT_EQ(first.code, 0) << first.err;
    const std::string frame = fileText(tmp + "/user/data/sprites/chara0/000.png");
    const std::string movie =
        fileText(std::string(QZK_SOURCE_DIR) + "/docs/modding/examples/brighter/video/MOVIEOPN.avi");
    ASSERT_FALSE(frame.empty() || movie.empty());
    const std::string m = modsFixtureAdd(tmp + "/user/mods", "tw", R"({"format": "mod-v1"})");
    const struct {
        const char* read;  // the file the game reads, beside the one it ignores
        const char* ignored;
        const std::string* bytes;
        const char* said;  // the pair, from the mod's folder on
    } rows[] = {
        {"sprites/chara0/000.png", "sprites/chara0/000.PNG", &frame, "sprites/chara0/000.PNG and 000.png"},
        {"sprites/chara0/000.png", "sprites/Chara0/001.png", &frame, "sprites/Chara0 and chara0"},
        {"video/MOVIEOPN.avi", "video/movieopn.avi", &movie, "video/MOVIEOPN.avi and movieopn.avi"},
    };
    for (const auto& r : rows) gameDiscWriteData({{r.read, *r.bytes}, {r.ignored, *r.bytes}}, m);
    // Names between two twins in byte order: a twin is found whatever stands between.
    gameDiscWriteData({{"sprites/a.txt", "notes"}, {"sprites/chara0/000.a.png", frame}}, m);
    const ProgramRun start = runProgram(tmp, "", {disc.img.cue, "10"});
    ASSERT_EQ(start.code, 0) << start.err;
    const ProgramRun check = runProgram(tmp, "", {disc.img.cue, "--validate-mod", "tw"});
    EXPECT_EQ(check.code, 0) << check.out << check.err;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.said);
        auto name = [](const std::string& path, const std::string& pair) {
            // The name in the pair's folder: the part of path past the pair's folder.
            const size_t slash = pair.rfind('/', pair.find(' '));
            return path.substr(slash + 1, path.find('/', slash + 1) - slash - 1);
        };
        const std::string line = std::string(r.said) + " differ only in case: " + name(r.read, r.said) +
                                 " is read and " + name(r.ignored, r.said) +
                                 " is ignored, as the game reads the one named as it asks, else the first in byte "
                                 "order (keep one; Windows and macOS cannot hold both)\n";
        EXPECT_EQ(timesIn(start.err, "[files] " + m + "/" + line), 1u) << start.err;
        EXPECT_EQ(timesIn(check.out, "  warning " + line), 1u) << check.out;
    }
    EXPECT_EQ(timesIn(start.err, " differ only in case: "), 3u) << start.err;
    EXPECT_EQ(timesIn(check.out, " differ only in case: "), 3u) << check.out;
}

// A frame file past a sprite's frames, of an original sprite and of a disc
// partner's follower: the start says each once, before the game draws the
// sprite, in the words the validator gives it.
TEST_F(ModMessagesRun, AStrayFrameIsSaidAtStartAsTheValidatorSaysIt) {
    const ProgramRun first = runProgram(tmp, "", {disc.img.cue, "10"});
    ASSERT_EQ(first.code, 0) << first.err;
    std::string key;
    for (const auto& e : fs::directory_iterator(tmp + "/user/data/partners"))
        if (e.is_directory() && (key.empty() || e.path().filename().string() < key)) key = e.path().filename().string();
    const std::string frame = fileText(tmp + "/user/data/sprites/chara0/000.png");
    ASSERT_FALSE(frame.empty() || key.empty());
    const std::string m = modsFixtureAdd(tmp + "/user/mods", "stray", R"({"format": "mod-v1"})");
    const std::string files[] = {"sprites/chara0/098.png", "partners/" + key + "/field/099.png"};
    for (const std::string& f : files) gameDiscWriteData({{f, frame}}, m);
    const ProgramRun start = runProgram(tmp, "", {disc.img.cue, "10"});
    ASSERT_EQ(start.code, 0) << start.err;
    const ProgramRun check = runProgram(tmp, "", {disc.img.cue, "--validate-mod", "stray"});
    EXPECT_EQ(check.code, 0) << check.out << check.err;
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const std::string lead = f + " is ignored: sprite ";
        const size_t at = check.out.find("  warning " + lead);
        ASSERT_NE(at, std::string::npos) << check.out;
        const std::string line = check.out.substr(at + 10, check.out.find('\n', at) + 1 - at - 10);
        EXPECT_NE(line.find(" has no frame "), std::string::npos) << line;
        EXPECT_EQ(timesIn(check.out, lead), 1u) << check.out;
        EXPECT_EQ(timesIn(start.err, "[images] " + m + "/" + line), 1u) << start.err;
        EXPECT_EQ(timesIn(start.err, lead), 1u) << start.err;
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

// Eight links back to a mod's stages/ and eight to its sprites/, the
// folders the game lists one level deep: neither the start nor the validator
// takes a link for a new stage or sprite of its own, each folder's loop is
// said once, and the folders' real entries are read as without the links.
TEST_F(ModMessagesRun, EightLinksBackToAModsStagesOrSpritesAreNoEntriesOfTheirOwn) {
    const std::string mods = tmp + "/user/mods";
    const std::string m = modsFixtureAdd(mods, "m", R"({"format": "mod-v1", "kind": "content"})");
    const struct {
        const char* folder;
        const char* entry;      // a real entry of the folder, which the game refuses
        const char* refused;    // the line that says so, after the entry's path
    } folders[] = {
        {"stages", "pier/stage.json", "stages/pier/stage.json rejected: \"format\" must be \"stage-new-v1\"\n"},
        {"sprites", "bob/notes.txt", "sprites/bob rejected: sprite.json could not be read\n"},
    };
    for (const auto& f : folders) {
        gameDiscWriteData({{f.entry, "{}"}}, m + "/" + f.folder);
        for (int i = 1; i <= 8; i++) fs::create_directory_symlink(".", m + "/" + f.folder + "/l" + std::to_string(i));
    }
    const ProgramRun start = runProgram(tmp, "", {disc.img.cue, "10"});
    ASSERT_EQ(start.code, 0) << start.err;
    const ProgramRun check = runProgram(tmp, "", {disc.img.cue, "--validate-mod", "m"});
    EXPECT_EQ(check.code, 1) << check.out << check.err;
    for (const auto& f : folders) {
        SCOPED_TRACE(f.folder);
        const std::string in = m + "/" + f.folder;
        EXPECT_EQ(timesIn(start.err, "[stages] " + in + "/l1 is not followed: it leads to " + in +
                                         ", a folder that holds it (a loop) (and 7 more links to folders already read)\n"),
                  1u)
            << start.err;
        EXPECT_EQ(timesIn(start.err, m + "/" + f.refused), 1u) << start.err;
        EXPECT_EQ(timesIn(check.out, "  warning " + std::string(f.folder) + "/l1 is not followed: it leads to " +
                                         f.folder + ", a folder that holds it (a loop) (and 7 more links to folders "
                                         "already read)\n"),
                  1u)
            << check.out;
        EXPECT_EQ(timesIn(check.out, "  error   " + std::string(f.refused)), 1u) << check.out;
        EXPECT_EQ(timesIn(check.out, std::string(f.folder) + "/l2"), 0u) << check.out;
    }
    EXPECT_EQ(timesIn(start.err, " rejected"), 2u) << start.err;
    EXPECT_EQ(timesIn(start.err, " is not followed: "), 2u) << start.err;
    EXPECT_EQ(timesIn(check.out, "\n  "), 4u) << check.out;
}

// Two mods that patch rows of one table: the start's line of each changed
// row names the mods that give the row its value, not every mod of the
// table: not a mod whose value a later mod's replaces.
TEST_F(ModMessagesRun, ATablesChangedRowIsCreditedToTheModsThatGaveItsValue) {
    const struct {
        const char* row;
        const char* a;  // the row's patch in mod a, in mod b ("" none)
        const char* b;
        const char* by;
    } rows[] = {
        {"2", "2750", "", "mods/a"},
        {"3", "", "3750", "mods/b"},
        {"4", "4750", "\"+1\"", "mods/a, mods/b"},
        {"5", "5750", "5850", "mods/b"},
    };
    std::string a, b;
    for (const auto& r : rows) {
        for (auto [text, value] : {std::pair<std::string*, const char*>{&a, r.a}, {&b, r.b}})
            if (value[0]) *text += std::string(text->empty() ? "" : ", ") + "\"" + r.row + "\": {\"amount\": " + value + "}";
    }
    for (auto [name, text] : {std::pair<const char*, std::string*>{"a", &a}, {"b", &b}})
        gameDiscWriteData({{"tables/money_required.json",
                            R"({"format": "money_required-v1", "rows": {)" + *text + "}}"}},
                          modsFixtureAdd(tmp + "/user/mods", name));
    const ProgramRun start = runProgram(tmp, "QZK_LOG=mods", {disc.img.cue, "10"});
    ASSERT_EQ(start.code, 0) << start.err;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        const std::string lead = "[tables] money_required id " + std::string(r.row) + ": amount ";
        const size_t at = start.err.find(lead);
        ASSERT_NE(at, std::string::npos) << start.err;
        const std::string line = start.err.substr(at, start.err.find('\n', at) - at);
        EXPECT_EQ(line.substr(line.find(") by ") + 5), r.by) << line;
        EXPECT_EQ(timesIn(start.err, lead), 1u) << start.err;
    }
}

}  // namespace
