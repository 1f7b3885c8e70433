// What --validate-mod(s) and the start's log say of mods over the whole-game
// disc, as a modder meets it: the guide's mole, a partner form's model, drawn
// by an enemy as well; a disc partner's icon given alone.
#include "fixtures/disc_builder.h"
#include "fixtures/game_disc.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/program_run.h"
#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
};

GameDiscOnce ModMessagesRun::disc;

// The mole's model.json names its own side's template (as an exported one
// does) and fills no slot but the idle ones; an enemy draws the mole too.
// The enemy's line says what the battle does: the model is drawn, the
// base's fighter gives the place and camera. Each motion slot a side plays
// that the model leaves empty is said once, led by the model's file: on a
// fresh bake not those the bake's own warning names, and from the cache,
// where the bake says nothing, every one.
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
    const std::string model = "vaskrel/mole/model/model.json model \"m:mole\" warning: ";
    const std::string bakeWarning = model + "motion slots [2, 3, 4, 10, 11, 12, 14] are not mapped: fighters need [0, "
                                            "1, 2, 3, 4, 10, 11, 12, 14] (the effect scripts of the donor play them; "
                                            "see \"fill\")\n";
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
        EXPECT_EQ(count(lines, lead + drawn), 1) << lines;
        EXPECT_EQ(count(lines, lead + bakeWarning), run.fresh ? 1 : 0) << lines;
        for (const auto& s : slots) {
            const std::string line = lead + model + "motion slot " + std::to_string(s.slot) + " (" + s.label +
                                     ") has no animation: ";
            EXPECT_EQ(count(lines, line), run.fresh && !s.beyondTheBake ? 0 : 1) << s.slot << "\n" << lines;
        }
        EXPECT_EQ(count(lines, " motion slot"), run.fresh ? 4 : 10) << lines;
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

}  // namespace
