// What --validate-mod says of stage mods over the whole-game disc, where the
// game refuses or passes over a part of them: a new stage refused for its
// map or its document takes the warps to it down with it, each refusal
// saying that the stage was refused rather than never built; a
// banner naming no line, an actor patch by a key nothing added, a talk's
// entry past the stage's text file, a speaker entry past its file and a
// tile the stage's map does not have are each named with what the game does;
// and so is an encounter placement the field skips, whose slot is empty in
// the disc's encounter table, and each entry of a stage document a visit to
// the stage skips, in the game's words. A player inside a wall stays on the
// map.
#include "fixtures/disc_builder.h"
#include "fixtures/encounter_tables.h"
#include "fixtures/field/stage_rows_fixture.h"
#include "fixtures/game_disc.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/png_fixture.h"
#include "fixtures/program_run.h"
#include "field/stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<FixRgba> kPierPal = {{0, 0, 0, 0}, {0, 0, 0, 255}, {200, 40, 40, 255}, {40, 200, 40, 255},
                                   {9, 9, 9, 255}, {90, 90, 90, 255}};

using PierFiles = std::vector<std::pair<std::string, std::string>>;

class ModValidateStages : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = discTempDir("mod_validate_stages");
        GameDisc g;
        std::string err;
        ok = gameDiscBuildWhole(&g, dir + "/disc", &img, &err);
        why = err;
        files = g.dataFiles;
        // A record of the battle stage table is 88 bytes.
        fightStages = g.tables.counts[459] * 2048 / 88;
    }
    static void TearDownTestSuite() { discRemoveTree(dir); }

    void SetUp() override { ASSERT_TRUE(ok) << why; }

    static void put(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static void put(const std::string& path, const std::vector<uint8_t>& bytes) {
        put(path, std::string(bytes.begin(), bytes.end()));
    }
    // A folder of its own for one run: the data folder of the disc and mod
    // "harbor" holding `mod` (an assets mod unless `manifest` says another).
    static std::string runFolder(const std::string& name, const PierFiles& mod,
                                 const std::string& manifest = R"({"format": "mod-v1", "version": "1.0.0"})") {
        const std::string tmp = dir + "/" + name;
        fs::remove_all(tmp);
        for (const auto& f : files) put(tmp + "/user/data/" + f.first, f.second);
        const std::string m = modsFixtureAdd(tmp + "/user/mods", "harbor", manifest);
        for (const auto& f : mod) put(m + "/" + f.first, f.second);
        return tmp;
    }
    // A new stage "pier" of 128 x 128 pixels, open everywhere; `trig` and
    // `area` give the trigger and area layers' cell (0: no layer).
    static PierFiles pier(const std::string& doc, int w, int trig, int area) {
        PierFiles f = {{"stages/pier/stage.json", doc},
                   {"stages/pier/background.png", png(w, 128, [](int, int) { return 1; })},
                   {"stages/pier/floor.png", png(w, 128, [](int, int) { return 1; })}};
        if (trig) f.push_back({"stages/pier/triggers.png", png(w, 128, [trig](int x, int y) { return x == 40 && y == 40 ? trig : 0; })});
        if (area) f.push_back({"stages/pier/areas.png", png(w, 128, [area](int x, int) { return x < 8 ? area : 0; })});
        return f;
    }
    template <class F>
    static std::string png(int w, int h, F f) {
        const std::vector<uint8_t> b = fixIndexedPngOf(w, h, kPierPal, f);
        return std::string(b.begin(), b.end());
    }
    // The files of `f` and mod harbor's sprite "crew", of one frame.
    static PierFiles crewed(PierFiles f) {
        f.push_back({"sprites/crew/000.png", png(16, 16, [](int x, int) { return 1 + x % 3; })});
        f.push_back({"sprites/crew/sprite.json",
                     R"({"format": "sprites-sprite-v1", "frames": [{"id": 0, "image": "000.png"}], "animations":
                     [{"id": 1, "steps": [{"frame": 0, "time": 4, "x": -8, "y": -16}]}],
                     "sets": [{"id": 2, "animations": [1]}]})"});
        return f;
    }

    static std::string dir, why;
    static DiscImage img;
    static bool ok;
    static std::vector<std::pair<std::string, std::string>> files;
    static int fightStages;
};

std::string ModValidateStages::dir, ModValidateStages::why;
DiscImage ModValidateStages::img;
bool ModValidateStages::ok;
std::vector<std::pair<std::string, std::string>> ModValidateStages::files;
int ModValidateStages::fightStages;

const char kPierStart[] = R"({"format": "stage-new-v1", "start": {"x": 10, "y": 10})";
std::string pierWarp(const char* stage = "harbor:pier") {
    return std::string(R"({"format": "stage-patch-v1", "actors": {"patch": [{"index": 0, "talks": [{"entry": 0,
        "actions": [["warp", ")") + stage + R"(", 10, 10, 0]]}]}]}})";
}
const std::string kPierWarpRefused =
    "stages/s200/stage.json rejected: \"actors\" patch 0 (index 0) \"talks\" talk 0 \"actions\": code 0 (\"warp\"): "
    "the stage "
    "\"harbor:pier\" was refused (its own line says why)\n";

// However the new stage is refused, the patch whose warp names it is
// refused with it, by the validator and by the game, in one line that says
// the stage was refused (its own line says why); a stage that was never
// made is said to be no stage of the mods loaded.
TEST_F(ModValidateStages, ARefusedNewStageTakesTheWarpsToItDown) {
    struct Case {
        const char* name;
        PierFiles pier;
        std::string refusal;
    };
    const std::string doc = std::string(kPierStart) + "}";
    // A pier whose keeper wears the mod's sprite "crew", its one frame named
    // `image` and no picture at all.
    const auto crewed = [](const char* image) {
        PierFiles f = pier(std::string(kPierStart) + R"(, "actors": {"add": [{"key": "keeper", "sprite": "crew", "x": 20,
            "y": 20}]}})", 128, 0, 0);
        f.push_back({"sprites/crew/sprite.json",
                     std::string(R"({"format": "sprites-sprite-v1", "frames": [{"id": 0, "image": ")") + image +
                         R"("}], "animations": [{"id": 1, "steps": [{"frame": 0, "time": 4, "x": -8, "y": -16}]}],
            "sets": [{"id": 2, "animations": [1]}]})"});
        return f;
    };
    const std::string keeperRefused = "  error   stages/pier/stage.json rejected: \"actors\" add 0: the sprite "
                                      "\"harbor:crew\" was refused (its own line says why)\n";
    const Case cases[] = {
        {"triggers", pier(doc, 128, 5, 0),
         "  error   stages/pier/stage.json rejected: the trigger layer names the slot 5 (a cell holds direction << 5 | "
         "slot) and the stage's \"slots\".\"add\" gives 0 slot(s): slots count from 0, in the order they are added\n"},
        {"areas", pier(doc, 128, 0, 1),
         "  error   stages/pier/stage.json rejected: the area layer holds the area 1 and the stage's \"battles\".\"add\" "
         "gives 0 area(s): an area cell n is the n-th area added, from 1\n"},
        {"size", pier(doc, 100, 0, 0),
         "  error   stages/pier/background.png rejected: the size 100 x 128 is not a multiple of 128 (a map is made of "
         "tiles of 128 x 128 px)\n"},
        {"start", pier(R"({"format": "stage-new-v1", "start": {"x": 200, "y": 10}})", 128, 0, 0),
         "  error   stages/pier/stage.json rejected: \"start\" (200, 10) is outside the map (128 x 128)\n"},
        // The start typed wrong: the key is named, not the start's absence.
        {"strat", pier(R"({"format": "stage-new-v1", "strat": {"x": 10, "y": 10}})", 128, 0, 0),
         "  error   stages/pier/stage.json rejected: unknown key \"strat\" (did you mean \"start\"?)\n"},
        // A text file outside the first language's numbering would show the
        // lines of a file of another language: the reader takes no such stage.
        {"text_file", pier(std::string(kPierStart) + R"(, "textFile": 205})", 128, 0, 0),
         "  error   stages/pier/stage.json rejected: \"textFile\" 205 is not one of the game's text files (the first "
         "language's number, 7k + 1 below 350, such as 204)\n"},
        // The keeper's sprite refused: its frame names a file beside its
        // folder, or one its folder lacks.
        {"frame_outside", crewed("../000.png"),
         "  error   sprites/crew rejected: frame 0: \"image\" \"../000.png\" leaves the sprite's folder: a frame is a "
         ".png file of the folder itself, named without \"/\" or \"\\\"\n" +
             keeperRefused},
        // A subfolder is no place for a frame either: the frames are the
        // folder's own files.
        {"frame_subfolder", crewed("sub/000.png"),
         "  error   sprites/crew rejected: frame 0: \"image\" \"sub/000.png\" leaves the sprite's folder: a frame is a "
         ".png file of the folder itself, named without \"/\" or \"\\\"\n" +
             keeperRefused},
        {"frame_missing", crewed("000.png"),
         "  error   sprites/crew rejected: frame 0: sprites/crew/000.png is missing\n" + keeperRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PierFiles mod = c.pier;
        mod.push_back({"stages/s200/stage.json", pierWarp()});
        const std::string tmp = runFolder(std::string("refused_") + c.name, mod);
        ProgramRun r = runProgram(tmp, "", {img.cue, "--validate-mod", "harbor"});
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        int errors = 1;
        for (size_t at = c.refusal.find("  error "); at != std::string::npos; at = c.refusal.find("  error ", at + 1))
            errors++;
        EXPECT_EQ(r.out, "validating 1 mod\nmod harbor (1.0.0, assets)\n" + c.refusal + "  error   " +
                             kPierWarpRefused + "summary: 1 mod, 1 with errors, " + std::to_string(errors) +
                             " errors, 0 warnings, 0 skipped\n")
            << r.err;
        // The game, warped to the stage whose patch was refused, says it once
        // and plays the stage as the disc has it.
        r = runProgram(tmp, "QZK_LOG=stages", {img.cue, "60", "", "0", "warp:200"});
        EXPECT_EQ(r.code, 0) << r.err;
        const std::string line = tmp + "/user/mods/harbor/" + kPierWarpRefused;
        const size_t at = r.err.find(line);
        EXPECT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("stages/s200/stage.json rejected", at + line.size()), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("pad: warp fired: stage 200, mode 0x200"), std::string::npos) << r.out;
        // The stage reader's own refusal is the game's too, said once.
        const std::string own = "  error   stages/pier/";
        if (c.refusal.rfind(own, 0) == 0) {
            const std::string said = tmp + "/user/mods/harbor/" + c.refusal.substr(10, c.refusal.find('\n') - 9);
            const size_t first = r.err.find(said);
            EXPECT_NE(first, std::string::npos) << said << r.err;
            EXPECT_EQ(r.err.find(said, first + 1), std::string::npos) << r.err;
        }
        fs::remove_all(tmp);
    }
    // A name no folder makes.
    PierFiles mod = pier(std::string(kPierStart) + "}", 128, 0, 0);
    mod.push_back({"stages/s200/stage.json", pierWarp("harbor:wharf")});
    const std::string tmp = runFolder("never_made", mod);
    const ProgramRun r = runProgram(tmp, "", {img.cue, "--validate-mod", "harbor"});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("  error   stages/s200/stage.json rejected: \"actors\" patch 0 (index 0) \"talks\" talk 0 "
                         "\"actions\": code 0 (\"warp\"): there is no stage \"harbor:wharf\" in the mods loaded\n"),
              std::string::npos)
        << r.out;
    fs::remove_all(tmp);
}

// A name of the mod's own typed wrong (a stage in a warp or a slot, a text)
// and a condition or action name typed wrong are each refused with the name
// nearest to it; a fault in a talk names the character whose talk it is. A
// name that is near nothing gets no guess, and a mod's name typed wrong
// gets the mod it is nearest to.
TEST_F(ModValidateStages, NamesTypedWrongAreRefusedWithTheNearest) {
    const std::string doc = std::string(kPierStart) + "}";
    const std::string texts = R"({"format": "stage-text-v1", "texts": {"welcome": "Welcome{fin}"}})";
    const auto talk = [](const std::string& talk) {
        return R"({"format": "stage-patch-v1", "actors": {"patch": [{"index": 0, "x": 40}, {"index": 0, "talks": [)" +
               talk + "]}]}}";
    };
    const struct {
        const char* name;
        std::string patch;
        std::string refusal;
    } cases[] = {
        {"warp", talk(R"({"entry": 0, "actions": [["warp", "harbor:peir", 10, 10, 0]]})"),
         "\"actors\" patch 1 (index 0) \"talks\" talk 0 \"actions\": code 0 (\"warp\"): there is no stage "
         "\"harbor:peir\" in the mods loaded (did you mean \"harbor:pier\"?)"},
        {"slot",
         R"({"format": "stage-patch-v1", "slots": {"add": [{"key": "pier", "stage": "harbor:pire", "x": 10, "y": 10,
         "area": {"x": 0, "y": 0, "w": 16, "h": 16}}]}})",
         "slot add 0: there is no stage \"harbor:pire\" in the mods loaded (did you mean \"harbor:pier\"?)"},
        {"text", talk(R"({"text": "harbor:welcom"})"),
         "\"actors\" patch 1 (index 0) \"talks\" talk 0: the text \"harbor:welcom\" is not defined (a line "
         "\"welcom\" in mods/<mod>/text/eng/stages.json) (did you mean \"harbor:welcome\"?)"},
        {"action", talk(R"({"entry": 0, "actions": [["wrap", "harbor:pier", 10, 10, 0]]})"),
         "\"actors\" patch 1 (index 0) \"talks\" talk 0 \"actions\": code 0: unknown name \"wrap\" (did you mean "
         "\"warp\"?)"},
        {"condition", talk(R"({"entry": 0, "conditions": [["flga", "01:002", 1]]}, {"entry": 1})"),
         "\"actors\" patch 1 (index 0) \"talks\" talk 0 \"conditions\": code 0: unknown name \"flga\" (did you "
         "mean \"flag\"?)"},
        // Too far from any name for a guess.
        {"far", talk(R"({"entry": 0, "actions": [["warp", "harbor:lighthouse", 10, 10, 0]]})"),
         "\"actors\" patch 1 (index 0) \"talks\" talk 0 \"actions\": code 0 (\"warp\"): there is no stage "
         "\"harbor:lighthouse\" in the mods loaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PierFiles mod = pier(doc, 128, 0, 0);
        mod.push_back({"text/eng/stages.json", texts});
        mod.push_back({"stages/s200/stage.json", c.patch});
        const std::string tmp = runFolder(std::string("typed_") + c.name, mod);
        const ProgramRun r = runProgram(tmp, "", {img.cue, "--validate-mod", "harbor"});
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        EXPECT_EQ(r.out, "validating 1 mod\nmod harbor (1.0.0, assets)\n  error   stages/s200/stage.json rejected: " +
                             c.refusal + "\nsummary: 1 mod, 1 with errors, 1 error, 0 warnings, 0 skipped\n")
            << r.err;
        fs::remove_all(tmp);
    }
    // The mod's own name typed wrong: exit status 2, the nearest mod named.
    const std::string tmp = runFolder("typed_mod", pier(doc, 128, 0, 0));
    ProgramRun r = runProgram(tmp, "", {img.cue, "--validate-mod", "harbour"});
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    EXPECT_EQ(r.out, "validate: no mod called \"harbour\" (--list-mods shows what is installed) (did you mean "
                     "\"harbor\"?)\n")
        << r.err;
    r = runProgram(tmp, "", {img.cue, "--validate-mod", "lighthouse"});
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    EXPECT_EQ(r.out, "validate: no mod called \"lighthouse\" (--list-mods shows what is installed)\n") << r.err;
    fs::remove_all(tmp);
}

// Each part of a stage mod that the game passes over is one warning naming
// the file, the entry and what the game does instead; its neighbours that
// the game uses are not named, and the mod stays "ok".
TEST_F(ModValidateStages, WhatTheGamePassesOverIsNamed) {
    struct Case {
        const char* name;
        PierFiles mod;
        std::string said;  // the warnings, in the validator's order
    };
    const std::string texts =
        R"({"format": "stage-text-v1", "texts": {"area": "Harbor{fin}", "place": "Pier{fin}",
        "last": "{speaker-of:TALK04:119}Hello{fin}"}})";
    const std::string far =
        R"({"format": "stage-text-v1", "texts": {"far": "{speaker-of:TALK04:99999}Hello{fin}",
        "edge": "{speaker-of:TALK04:120}Hello{fin}", "near": "{speaker-of:TALK04:0}Hello{fin}"}})";
    const std::string tile = png(32, 32, [](int, int) { return 1; });
    // A sprite of the mod for the actors it adds.
    const PierFiles crew = {{"sprites/crew/000.png", png(16, 16, [](int x, int) { return 1 + x % 3; })},
                            {"sprites/crew/sprite.json",
                             R"({"format": "sprites-sprite-v1", "frames": [{"id": 0, "image": "000.png"}],
                             "animations": [{"id": 1, "steps": [{"frame": 0, "time": 4, "x": -8, "y": -16}]}],
                             "sets": [{"id": 2, "animations": [1]}]})"}};
    const auto with = [&crew](PierFiles f) {
        f.insert(f.end(), crew.begin(), crew.end());
        return f;
    };
    const std::string bannered = std::string(kPierStart) + R"(, "banner": {"area": "harbor:nosuch", "place": "harbor:place"}})";
    PierFiles banner = pier(bannered, 128, 0, 0);
    banner.push_back({"text/eng/stages.json", texts});
    PierFiles placeless = pier(std::string(kPierStart) + R"(, "banner": {"area": "harbor:area", "place": "harbor:gone"}})", 128, 0, 0);
    placeless.push_back({"text/eng/stages.json", texts});
    PierFiles fine = pier(std::string(kPierStart) + R"(, "banner": {"area": "harbor:area", "place": "harbor:place"},
        "textFile": 204, "actors": {"add": [{"key": "crew", "sprite": "harbor:crew", "x": 20, "y": 20,
        "talks": [{"entry": 119, "conditions": [["flag", "1A:1F", 1]]}, {"text": "harbor:last"}]}]}})", 128, 0, 0);
    fine.push_back({"text/eng/stages.json", texts});
    fine = with(fine);
    fine.push_back({"stages/s780/tiles/03_03.png", tile});
    const Case cases[] = {
        {"banner", banner,
         "  warning stages/pier/stage.json: \"banner\" is ignored: its area text \"harbor:nosuch\" is not a line of any "
         "mod's text/eng/stages.json (the stage shows no banner)\n"},
        {"place", placeless,
         "  warning stages/pier/stage.json: \"banner\" is ignored: its place text \"harbor:gone\" is not a line of any "
         "mod's text/eng/stages.json (the stage shows no banner)\n"},
        {"keys",
         with({{"stages/s200/stage.json",
           R"({"format": "stage-patch-v1", "actors": {"patch": [{"key": "nobody", "x": 40}, {"key": "guard", "x": 50}],
           "add": [{"key": "guard", "sprite": "harbor:crew", "x": 9, "y": 9}], "remove": ["guard", "ghost"]}})"}}),
         "  warning stages/s200/stage.json: stage 200 actor \"harbor:nobody\" skipped: no actor has this key\n"
         "  warning stages/s200/stage.json: stage 200 actor \"harbor:guard\" skipped: no actor has this key (this "
         "document adds it, and a document's patches run before its additions)\n"
         "  warning stages/s200/stage.json: stage 200 actor \"harbor:ghost\" skipped: no actor has this key\n"},
        // Mod "dock" loads before "harbor": the actor it adds is there for
        // harbor's patch, which harbor's own removal then takes away.
        {"earlier_mod",
         with({{"../dock/mod.json", R"({"format": "mod-v1", "version": "1.0.0"})"},
               {"../dock/stages/s200/stage.json",
                R"({"format": "stage-patch-v1", "actors": {"add": [{"key": "boat", "sprite": "harbor:crew", "x": 9, "y": 9}]}})"},
               {"stages/s200/stage.json",
                R"({"format": "stage-patch-v1", "actors": {"patch": [{"key": "dock:boat", "x": 40}, {"key": "dock:raft", "x": 40}],
                "remove": ["dock:boat"]}})"}}),
         "  warning stages/s200/stage.json: stage 200 actor \"dock:boat\" skipped: this document removes it too (its "
         "removals run after its patches)\n"
         "  warning stages/s200/stage.json: stage 200 actor \"dock:raft\" skipped: no actor has this key\n"},
        {"entries",
         with({{"stages/s200/stage.json",
           R"({"format": "stage-patch-v1", "actors": {"patch": [{"index": 0, "talks": [{"entry": 119,
           "conditions": [["flag", "1A:1F", 1]]}, {"entry": 60000}],
           "prependTalks": [{"entry": 120, "conditions": [["flag", "1A:1F", 1]]}]}], "add": [{"key": "mate",
           "sprite": "harbor:crew", "x": 9, "y": 9, "talks": [{"entry": 500}]}]}})"}}),
         "  warning stages/s200/stage.json: \"actors\" patch index 0 \"prependTalks\" talk 0: entry 120 is ignored: "
         "stage 200 shows its talks from text file 204 (TALK01), which has 120 lines (entries 0 to 119); the talk shows "
         "nothing\n"
         "  warning stages/s200/stage.json: \"actors\" patch index 0 \"talks\" talk 1: entry 60000 is ignored: "
         "stage 200 shows its talks from text file 204 (TALK01), which has 120 lines (entries 0 to 119); the talk shows "
         "nothing\n"
         "  warning stages/s200/stage.json: \"actors\" add \"harbor:mate\" \"talks\" talk 0: entry 500 is ignored: "
         "stage 200 shows its talks from text file 204 (TALK01), which has 120 lines (entries 0 to 119); the talk shows "
         "nothing\n"},
        {"new_stage_entries",
         with(pier(std::string(kPierStart) + R"(, "textFile": 204, "actors": {"add": [{"key": "crew",
         "sprite": "harbor:crew", "x": 20, "y": 20, "talks": [{"entry": 130}]}]}})", 128, 0, 0)),
         "  warning stages/pier/stage.json: \"actors\" add \"harbor:crew\" \"talks\" talk 0: entry 130 is ignored: "
         "stage harbor:pier shows its talks from text file 204 (TALK01), which has 120 lines (entries 0 to 119); the "
         "talk shows nothing\n"},
        {"speaker", {{"text/eng/stages.json", far}, {"text/spa/stages.json", far}},
         "  warning text/eng/stages.json: \"harbor:far\": {speaker-of:TALK04:99999} is ignored: TALK04 has 120 lines "
         "(entries 0 to 119), so the line has no header\n"
         "  warning text/spa/stages.json: \"harbor:far\": {speaker-of:TALK04:99999} is ignored: TALK04 has 120 lines "
         "(entries 0 to 119), so the line has no header\n"
         "  warning text/eng/stages.json: \"harbor:edge\": {speaker-of:TALK04:120} is ignored: TALK04 has 120 lines "
         "(entries 0 to 119), so the line has no header\n"
         "  warning text/spa/stages.json: \"harbor:edge\": {speaker-of:TALK04:120} is ignored: TALK04 has 120 lines "
         "(entries 0 to 119), so the line has no header\n"},
        // The first talk whose conditions hold plays: one without any hides
        // the talks after it in its list, and only those.
        {"talk_order",
         with({{"stages/s200/stage.json",
           R"({"format": "stage-patch-v1", "actors": {"patch": [{"index": 0, "talks": [{"entry": 1}, {"entry": 2}],
           "prependTalks": [{"entry": 3, "conditions": [["flag", "1A:1F", 1]]}, {"entry": 4}, {"entry": 5,
           "conditions": [["flag", "1A:1F", 1]]}]}], "add": [{"key": "mate", "sprite": "harbor:crew", "x": 9, "y": 9,
           "talks": [{"entry": 1, "conditions": [["flag", "1A:1F", 1]]}, {"entry": 2}]}]}})"}}),
         "  warning stages/s200/stage.json: \"actors\" patch index 0: the character's talks are ignored: "
         "\"prependTalks\" talk 1 before them has no conditions, so it always plays first (a talk put before them "
         "needs conditions)\n"
         "  warning stages/s200/stage.json: \"actors\" patch index 0 \"prependTalks\" talk 2 is ignored: talk 1 "
         "before it has no conditions, so it always plays first (only the last talk of a list goes without "
         "conditions)\n"
         "  warning stages/s200/stage.json: \"actors\" patch index 0 \"talks\" talk 1 is ignored: talk 0 before it "
         "has no conditions, so it always plays first (only the last talk of a list goes without conditions)\n"},
        {"talks_order",
         with({{"stages/s200/stage.json",
           R"({"format": "stage-patch-v1", "actors": {"add": [{"key": "mate", "sprite": "harbor:crew", "x": 9, "y": 9,
           "talks": [{"entry": 1}, {"entry": 2, "conditions": [["flag", "1A:1F", 1]]}, {"entry": 3}]}]}})"}}),
         "  warning stages/s200/stage.json: \"actors\" add \"harbor:mate\" \"talks\" talks 1 to 2 are ignored: talk "
         "0 before them has no conditions, so it always plays first (only the last talk of a list goes without "
         "conditions)\n"},
        // Talks a patch puts before the character's own hide them when the
        // last has no conditions (not when every one has some: "entries").
        {"prepend_last",
         with({{"stages/s200/stage.json",
           R"({"format": "stage-patch-v1", "actors": {"patch": [{"index": 0, "prependTalks": [{"entry": 3,
           "conditions": [["flag", "1A:1F", 1]]}, {"entry": 4}]}]}})"}}),
         "  warning stages/s200/stage.json: \"actors\" patch index 0: the character's talks are ignored: "
         "\"prependTalks\" talk 1 before them has no conditions, so it always plays first (a talk put before them "
         "needs conditions)\n"},
        {"tile_rows", {{"stages/s780/tiles/09_09.png", tile}, {"stages/s780/tiles/03_03.png", tile}},
         "  warning stages/s780/tiles/09_09.png ignored: the disc's map of stage 780 has no tile 09_09 "
         "(data/stages/s780/tiles holds its tiles)\n"},
        {"tile_columns", {{"stages/s780/tiles/00_04.png", tile}, {"stages/s780/tiles/00_03.png", tile}},
         "  warning stages/s780/tiles/00_04.png ignored: the disc's map of stage 780 has no tile 00_04 "
         "(data/stages/s780/tiles holds its tiles)\n"},
        // Rate classes 0 to 5 have a rate; the edge, 5, is taken. Stage 200
        // has no battles, so the entries are skipped whole there too.
        {"rates",
         {{"stages/s200/stage.json",
           R"({"format": "stage-patch-v1", "battles": {"patch": [{"area": 1, "rate": 6}], "add": [{"area": 2,
           "rate": 5, "slots": [{"encounter": 1, "stage": 0, "music": 0}]}, {"area": 3, "rate": 255,
           "slots": [{"encounter": 1, "stage": 0, "music": 0}]}]}})"}},
         "  warning stages/s200/stage.json: stage 200 battles area 1 skipped: the stage has no battles at this story "
         "progress\n"
         "  warning stages/s200/stage.json: stage 200 battles area 2 skipped: the stage has no battles at this story "
         "progress\n"
         "  warning stages/s200/stage.json: stage 200 battles area 3 skipped: the stage has no battles at this story "
         "progress\n"
         "  warning stages/s200/stage.json: \"battles\" patch area 1: \"rate\" 6 is ignored: the field counts battle "
         "steps for rate classes 0 to 5 only, so no battle starts in that area\n"
         "  warning stages/s200/stage.json: \"battles\" add area 3: \"rate\" 255 is ignored: the field counts battle "
         "steps for rate classes 0 to 5 only, so no battle starts in that area\n"},
        {"fine", fine, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tmp = runFolder(std::string("passed_") + c.name, c.mod);
        ProgramRun r = runProgram(tmp, "", {img.cue, "--validate-mod", "harbor"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        int warnings = 0;
        for (size_t at = c.said.find("  warning "); at != std::string::npos; at = c.said.find("  warning ", at + 1))
            warnings++;
        // Named texts alone (text/<language>/stages.json) are checked whole:
        // no layer is left unchecked.
        EXPECT_EQ(r.out, "validating 1 mod\nmod harbor (1.0.0, assets)\n" + c.said + "  ok" +
                             (warnings ? " (with warnings)" : "") + "\nsummary: 1 mod, 0 with errors, 0 errors, " +
                             std::to_string(warnings) + " warning" + (warnings == 1 ? "" : "s") +
                             ", 0 skipped\n")
            << r.err;
        fs::remove_all(tmp);
    }
}

// A banner's lines need no {fin}: a line the banner of a new stage names is
// not said to lack it, by the validator or by the game, while a talk's line
// of the same document is, and so is a line of another mod with the same
// key as the banner's (a name is its mod's and its key).
TEST_F(ModValidateStages, ABannersLinesAreNotSaidToLackFin) {
    PierFiles mod = pier(std::string(kPierStart) + R"(, "banner": {"area": "harbor:area", "place": "harbor:place"},
        "textFile": 204, "actors": {"add": [{"key": "crew", "sprite": "harbor:crew", "x": 20, "y": 20,
        "talks": [{"text": "harbor:hi"}]}]}})", 128, 0, 0);
    mod.insert(mod.end(), {{"text/eng/stages.json",
                            R"({"format": "stage-text-v1", "texts": {"area": "Harbor", "place": "Pier", "hi": "Hello"}})"},
                           {"sprites/crew/000.png", png(16, 16, [](int x, int) { return 1 + x % 3; })},
                           {"sprites/crew/sprite.json",
                            R"({"format": "sprites-sprite-v1", "frames": [{"id": 0, "image": "000.png"}],
                            "animations": [{"id": 1, "steps": [{"frame": 0, "time": 4, "x": -8, "y": -16}]}],
                            "sets": [{"id": 2, "animations": [1]}]})"},
                           {"../dock/mod.json", R"({"format": "mod-v1", "version": "1.0.0"})"},
                           {"../dock/text/eng/stages.json",
                            R"({"format": "stage-text-v1", "texts": {"area": "Dock"}})"}});
    const std::string tmp = runFolder("banner_fin", mod);
    const std::string noFin = " has no {fin}: in a talk the box closes as soon as the line is written out, before a "
                              "player can read it (end it with {fin}; a banner's line needs none)\n";
    ProgramRun r = runProgram(tmp, "", {img.cue, "--validate-mods"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "validating 2 mods\n"
                     "mod dock (1.0.0, assets)\n"
                     "  warning text/eng/stages.json: \"area\"" + noFin +
                     "  ok (with warnings)\n"
                     "mod harbor (1.0.0, assets)\n"
                     "  warning text/eng/stages.json: \"hi\"" + noFin +
                     "  ok (with warnings)\n"
                     "summary: 2 mods, 0 with errors, 0 errors, 2 warnings, 0 skipped\n")
        << r.err;
    r = runProgram(tmp, "", {img.cue, "10"});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string mods = tmp + "/user/mods/";
    for (const std::string& line : {mods + "dock/text/eng/stages.json: \"area\"" + noFin,
                                     mods + "harbor/text/eng/stages.json: \"hi\"" + noFin}) {
        const size_t at = r.err.find(line);
        EXPECT_NE(at, std::string::npos) << line << r.err;
        EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << line << r.err;
    }
    EXPECT_EQ(r.err.find("\"place\""), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("lines have no {fin}"), std::string::npos) << r.err;
    fs::remove_all(tmp);
}

// A new stage the player cannot walk out of is an error of the validator:
// its start on a closed cell of its floor, and a warp or an exit slot that
// puts the player on one or past the map's edge. The game says each in the
// same line; it refuses a stage whose start is in a wall, as one whose
// start is off its map, and keeps the stage and the documents that lead
// into a wall; a point one pixel over the wall's edge is open ground and is
// not named.
TEST_F(ModValidateStages, APlaceThePlayerCannotWalkOutOfIsAnError) {
    struct Case {
        const char* name;
        int startX;
        std::string s200;  // the patch of stage 200 ("": none)
        std::string said;  // the errors, in the validator's order
    };
    const auto warp = [](int x, int y) {
        return R"({"format": "stage-patch-v1", "actors": {"patch": [{"index": 0, "talks": [{"entry": 0,
            "actions": [["warp", "harbor:pier", )" + std::to_string(x) + ", " + std::to_string(y) + R"(, 0]]}]}]}})";
    };
    const auto slot = [](int x, int y) {
        return R"({"format": "stage-patch-v1", "slots": {"add": [{"key": "down", "stage": "harbor:pier", "x": )" +
               std::to_string(x) + R"(, "y": )" + std::to_string(y) +
               R"(, "area": {"x": 0, "y": 0, "w": 16, "h": 16}}]}})";
    };
    const std::string wall = "a closed cell of its floor.png (value 0): they would arrive inside a wall\n";
    const Case cases[] = {
        {"start", 15, "",
         "  error   stages/pier/stage.json rejected: \"start\" (15, 10) is on a closed cell of floor.png (value 0): the "
         "player would begin inside a wall\n"},
        {"start_open", 16, "", ""},
        {"warp", 40, warp(15, 10),
         "  error   stages/s200/stage.json: \"actors\" patch index 0 \"talks\" talk 0: its warp puts the player at "
         "(15, 10) of harbor:pier, " + wall},
        {"warp_open", 40, warp(16, 127), ""},
        {"warp_off", 40, warp(40, 128),
         "  error   stages/s200/stage.json: \"actors\" patch index 0 \"talks\" talk 0: its warp puts the player at "
         "(40, 128) of harbor:pier, outside its map (128 x 128): they would arrive off the map\n"},
        {"slot", 40, slot(0, 0),
         "  error   stages/s200/stage.json: \"slots\" add \"harbor:down\" puts the player at (0, 0) of harbor:pier, " +
             wall},
        {"slot_open", 40, slot(127, 0), ""},
        {"slot_off", 40, slot(128, 0),
         "  error   stages/s200/stage.json: \"slots\" add \"harbor:down\" puts the player at (128, 0) of harbor:pier, "
         "outside its map (128 x 128): they would arrive off the map\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PierFiles mod = pier(R"({"format": "stage-new-v1", "start": {"x": )" + std::to_string(c.startX) +
                                 R"(, "y": 10}})",
                             128, 0, 0);
        mod[2].second = png(128, 128, [](int x, int) { return x < 16 ? 0 : 1; });
        if (!c.s200.empty()) mod.push_back({"stages/s200/stage.json", c.s200});
        const std::string tmp = runFolder(std::string("walled_") + c.name, mod);
        ProgramRun r = runProgram(tmp, "", {img.cue, "--validate-mod", "harbor"});
        const bool error = !c.said.empty();
        EXPECT_EQ(r.code, error ? 1 : 0) << r.out << r.err;
        EXPECT_EQ(r.out, "validating 1 mod\nmod harbor (1.0.0, assets)\n" + c.said + (error ? "" : "  ok\n") +
                             "summary: 1 mod, " + (error ? "1 with errors, 1 error" : "0 with errors, 0 errors") +
                             ", 0 warnings, 0 skipped\n")
            << r.err;
        if (error) {
            // The game says it once, and keeps the stage and the document.
            r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "60", "", "0", "warp:200"});
            EXPECT_EQ(r.code, 0) << r.err;
            const std::string line = tmp + "/user/mods/harbor/" + c.said.substr(10);
            const size_t at = r.err.find(line);
            EXPECT_NE(at, std::string::npos) << r.err;
            EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << r.err;
            const bool refused = c.said.find(" rejected: ") != std::string::npos;
            EXPECT_EQ(r.err.find("[stages] new stage harbor:pier: mode 0x300") == std::string::npos, refused) << r.err;
            EXPECT_EQ(r.err.find(" rejected") == at + line.find(" rejected"), refused) << r.err;
        }
        fs::remove_all(tmp);
    }
}

// A battle's fight stage is one of the disc's stage table: the last is taken,
// one past it (fought on an empty black stage), one below it or a text is
// refused by both tools with the file, the battle, the value and the table's
// range, and the game says it once.
TEST_F(ModValidateStages, AFightStagePastTheStageTableIsRefused) {
    ASSERT_GT(fightStages, 1);
    const std::string last = std::to_string(fightStages - 1), past = std::to_string(fightStages);
    const struct {
        const char* name;
        std::string doc;  // stage 200's patch
        std::string said;  // the error, "" when taken
    } cases[] = {
        {"patch_last", R"({"format": "stage-patch-v1", "battles": {"patch": [{"area": 1, "stage": )" + last + "}]}}", ""},
        {"patch_past", R"({"format": "stage-patch-v1", "battles": {"patch": [{"area": 1, "stage": )" + past + "}]}}",
         "battles patch 0: \"stage\" " + past + " is no fight stage"},
        {"add_past",
         R"({"format": "stage-patch-v1", "battles": {"add": [{"area": 2, "rate": 1, "slots": [{"encounter": 1, "stage": )" +
             past + R"(, "music": 0}]}]}})",
         "battles add 0 slot 0: \"stage\" " + past + " is no fight stage"},
        // A value that is no number is told the same range.
        {"patch_text", R"({"format": "stage-patch-v1", "battles": {"patch": [{"area": 1, "stage": "3"}]}})",
         "battles patch 0: \"stage\" must be a whole number, not \"3\""},
        {"add_below",
         R"({"format": "stage-patch-v1", "battles": {"add": [{"area": 2, "rate": 1, "slots": [{"encounter": 1, "stage": )"
         R"(-1, "music": 0}]}]}})",
         "battles add 0 slot 0: \"stage\" must be a whole number, not -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tmp = runFolder(std::string("fight_") + c.name, {{"stages/s200/stage.json", c.doc}});
        ProgramRun r = runProgram(tmp, "", {img.cue, "--validate-mod", "harbor"});
        const std::string line = c.said.empty() ? "" : "stages/s200/stage.json rejected: " + c.said +
                                                           ": the disc's stage table has the stages 0 to " + last;
        EXPECT_EQ(r.code, c.said.empty() ? 0 : 1) << r.out << r.err;
        if (c.said.empty())
            EXPECT_EQ(r.out.find("  error"), std::string::npos) << r.out;
        else
            EXPECT_NE(r.out.find("  error   " + line + "\n"), std::string::npos) << r.out;
        r = runProgram(tmp, "", {img.cue, "10"});
        EXPECT_EQ(r.code, 0) << r.err;
        if (!c.said.empty()) {
            const std::string logged = tmp + "/user/mods/harbor/" + line + "\n";
            const size_t at = r.err.find(logged);
            EXPECT_NE(at, std::string::npos) << r.err;
            EXPECT_EQ(r.err.find(logged, at + 1), std::string::npos) << r.err;
        }
        fs::remove_all(tmp);
    }
}

// Stage 210's battle set is the one its setup leaves for the field, whatever
// place the player came from: a patch of its area 1 is applied as the
// stage is entered, the battle the field then starts is the patched one
// (the hard encounter 19 where the disc has 36), and the validator finds the
// area at every story progress.
TEST_F(ModValidateStages, ABattlesPatchOfAStageOfTheGameIsFought) {
    const std::string tmp = runFolder(
        "battles_210", {{"stages/s210/stage.json",
                         R"({"format": "stage-patch-v1", "battles": {"patch": [{"area": 1, "encounter": 19}]}})"}});
    ProgramRun r = runProgram(tmp, "", {img.cue, "--validate-mod", "harbor"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "validating 1 mod\nmod harbor (1.0.0, assets)\n  ok\n"
                     "summary: 1 mod, 0 with errors, 0 errors, 0 warnings, 0 skipped\n")
        << r.err;
    r = runProgram(tmp, "QZK_LOG=trace QZK_LOG_CHANNELS=field,stages",
                   {img.cue, "900", "", "0", "warp:210,fieldwalk:40:400,reach:600"});
    EXPECT_EQ(r.code, 0) << r.out.substr(0, 4000) << r.err.substr(0, 4000);
    EXPECT_EQ(r.err.find(" skipped: "), std::string::npos) << r.err.substr(0, 8000);
    EXPECT_NE(r.err.find("[stages] WSTAG210: slots 0 patched, 0 added, 0 removed; events 0 patched, 0 added; battles 1 "
                         "patched, 0 area(s) added;"),
              std::string::npos)
        << r.err.substr(0, 8000);
    EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(\[field\] field: area battle [0-7]: encounter 19, stage 10, music 2\n)")))
        << r.out.substr(0, 4000) << r.err.substr(0, 8000);
    EXPECT_NE(r.out.find("end: reached mode 0x600 -> end of run\n"), std::string::npos) << r.out.substr(0, 4000);
    fs::remove_all(tmp);
}

// An original sprite's folder named in upper case is the folder the image
// layer reads its frames from: neither tool calls it ignored or skipped.
TEST_F(ModValidateStages, AnOriginalSpritesFolderInUpperCaseIsRead) {
    const std::string tmp = runFolder("upper_sprite", {{"sprites/CHARA0/000.png", png(8, 4, [](int x, int) { return 1 + x % 3; })}});
    ProgramRun r = runProgram(tmp, "", {img.cue, "--validate-mod", "harbor"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("CHARA0"), std::string::npos) << r.out;
    r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("\"CHARA0\" is skipped"), std::string::npos) << r.err;
    // Its frame is read: one of another size is refused by it.
    put(tmp + "/user/mods/harbor/sprites/CHARA0/000.png", png(16, 16, [](int, int) { return 1; }));
    r = runProgram(tmp, "", {img.cue, "--validate-mod", "harbor"});
    EXPECT_NE(r.out.find("  error   sprites/CHARA0/000.png rejected: size 16x16, the original is 8x4\n"), std::string::npos)
        << r.out;
    fs::remove_all(tmp);
}

// A frame named in upper case is the frame the reader finds, as it finds
// every name without regard to case: the validator checks it as the frame
// (its size, the later mod's frame that wins over it, a number past the
// sprite's frames), or, beside the same name in lower case, says only that
// one of the two is ignored.
TEST_F(ModValidateStages, AFrameNamedInUpperCaseIsTheFrameTheReaderFinds) {
    const auto frame = [](int h) { return png(8, h, [](int x, int) { return 1 + x % 3; }); };
    const struct Case {
        const char* name;
        PierFiles harbor, zeta;
        const char* said;
    } cases[] = {
        {"wrong_size", {{"sprites/chara0/000.PNG", frame(5)}}, {},
         "  error   sprites/chara0/000.PNG rejected: size 8x5, the original is 8x4\n"},
        {"under_later", {{"sprites/chara0/000.PNG", frame(4)}}, {{"sprites/chara0/000.png", frame(4)}},
         "  warning sprites/chara0/000.png is changed by mods/zeta too, which loads later and wins\n"},
        {"past_frames", {{"sprites/chara0/999.PNG", frame(4)}}, {},
         "  warning sprites/chara0/999.PNG is ignored: sprite chara0 has no frame 999"},
        {"twins", {{"sprites/chara0/000.png", frame(4)}, {"sprites/chara0/000.PNG", frame(4)}}, {},
         "  warning sprites/chara0/000.PNG and 000.png differ only in case: 000.png is read and 000.PNG is ignored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tmp = runFolder(std::string("frame_case_") + c.name, c.harbor);
        if (!c.zeta.empty()) {
            const std::string m = modsFixtureAdd(tmp + "/user/mods", "zeta", R"({"format": "mod-v1", "version": "1.0.0"})");
            for (const auto& f : c.zeta) put(m + "/" + f.first, f.second);
        }
        const ProgramRun r = runProgram(tmp, "", {img.cue, "--validate-mods"});
        // Harbor's lines: one verdict on the file, no second that says it
        // is not read.
        std::istringstream lines(r.out.substr(std::min(r.out.size(), r.out.find("mod harbor "))));
        std::string line, row;
        for (std::getline(lines, line); std::getline(lines, line) && line.rfind("  ", 0) == 0;)
            if (line.rfind("  ok", 0) != 0) row += line + "\n";
        EXPECT_EQ(std::count(row.begin(), row.end(), '\n'), 1) << r.out << r.err;
        EXPECT_NE(row.find(c.said), std::string::npos) << r.out;
        fs::remove_all(tmp);
    }
}

// A new stage of 255 tiles in one row, or in one column, plays: a jump to
// it shows its far end, where the start stands, in the colour of its last
// tile; the guide's largest map is what the stage reads. A talk's warp
// takes every point of it, up to its last pixel, and the game warped there
// shows the same far end.
TEST_F(ModValidateStages, AMapOf255TilesInARowOrAColumnPlays) {
    struct Case {
        const char* name;
        int tilesW, tilesH;
    };
    for (const Case& c : {Case{"row", 255, 1}, Case{"column", 1, 255}}) {
        SCOPED_TRACE(c.name);
        const int w = c.tilesW * 128, h = c.tilesH * 128;
        // The last tile red, the others green.
        const auto colour = [w, h](int x, int y) { return x >= w - 128 && y >= h - 128 ? 2 : 3; };
        const PierFiles mod = {
            {"stages/pier/stage.json", R"({"format": "stage-new-v1", "start": {"x": )" + std::to_string(w - 64) +
                                           R"(, "y": )" + std::to_string(h - 40) + "}}"},
            {"stages/pier/background.png", png(w, h, colour)},
            {"stages/pier/floor.png", png(w, h, [](int, int) { return 1; })}};
        const std::string tmp = runFolder(std::string("largest_") + c.name, mod);
        ProgramRun r = runProgram(tmp, "", {img.cue, "--validate-mod", "harbor"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("  ok\n"), std::string::npos) << r.out;
        r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "900", tmp + "/shot.png", "0", "mode:300,field,still,reach:300"});
        ASSERT_EQ(r.code, 0) << r.out.substr(0, 4000) << r.err.substr(0, 4000);
        EXPECT_NE(r.out.find("end: reached mode 0x300 -> end of run\n"), std::string::npos) << r.out.substr(0, 4000);
        EXPECT_NE(r.err.find("[stages] new stage harbor:pier: mode 0x300, " + std::to_string(c.tilesW) + " x " +
                             std::to_string(c.tilesH) + " tiles"),
                  std::string::npos)
            << r.err.substr(0, 4000);
        // The screen's pixels of the last tile's red (the 15-bit colours as
        // the screen shows them), whole, and of the green before it up to
        // the screen's edge: the view held inside the map at its far end.
        const std::string counts = commandOutput(
            "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\n"
            "d = list(Image.open(sys.argv[1]).convert('RGB').getdata())\n"
            "print(d.count((206, 41, 41)), d.count((41, 206, 41)))\" '" + tmp + "/shot.png' 2>&1");
        int red = 0, green = 0;
        ASSERT_EQ(sscanf(counts.c_str(), "%d %d", &red, &green), 2) << counts;
        EXPECT_EQ(red, 128 * 128) << counts;
        EXPECT_EQ(green, c.tilesW > 1 ? (320 - 128) * 128 : (240 - 128) * 128) << counts;
        fs::remove_all(tmp);

        // A talk's warp reaches as far: the map's last pixel is taken, the
        // one past it is off the map, along the stage's length.
        const auto warpTo = [](int x, int y) {
            return R"({"format": "stage-patch-v1", "actors": {"patch": [{"index": 0, "talks": [{"entry": 0,
                "actions": [["warp", "harbor:pier", )" + std::to_string(x) + ", " + std::to_string(y) + R"(, 0]]}]}]}})";
        };
        const bool row = c.tilesW > 1;
        const struct {
            int x, y;
            bool off;
        } edges[] = {{w - 1, h - 1, false}, {row ? w : w - 1, row ? h - 1 : h, true}};
        for (const auto& e : edges) {
            SCOPED_TRACE(std::to_string(e.x) + ", " + std::to_string(e.y));
            PierFiles warped = mod;
            warped.push_back({"stages/s200/stage.json", warpTo(e.x, e.y)});
            const std::string at = runFolder(std::string("warp_") + c.name, warped);
            r = runProgram(at, "", {img.cue, "--validate-mod", "harbor"});
            EXPECT_EQ(r.code, e.off ? 1 : 0) << r.out << r.err;
            const std::string off = "  error   stages/s200/stage.json: \"actors\" patch index 0 \"talks\" talk 0: its warp "
                                    "puts the player at (" + std::to_string(e.x) + ", " + std::to_string(e.y) +
                                    ") of harbor:pier, outside its map (" + std::to_string(w) + " x " +
                                    std::to_string(h) + "): they would arrive off the map\n";
            EXPECT_EQ(r.out, "validating 1 mod\nmod harbor (1.0.0, assets)\n" + (e.off ? off : "  ok\n") +
                                 "summary: 1 mod, " + (e.off ? "1 with errors, 1 error" : "0 with errors, 0 errors") +
                                 ", 0 warnings, 0 skipped\n")
                << r.err;
            fs::remove_all(at);
        }
        // The game, its keeper's talk said at the start of stage 200, takes
        // the player to the far end of the map: the last tile in view whole.
        PierFiles warped = mod;
        warped.push_back({"stages/s200/stage.json", warpTo(w - 64, h - 40)});
        const std::string at = runFolder(std::string("warped_") + c.name, warped);
        r = runProgram(at, "QZK_STAGE_APPLY=0", {img.cue, "1500", at + "/shot.png", "0", "warp:200,reach:300,still"});
        ASSERT_EQ(r.code, 0) << r.out.substr(0, 4000) << r.err.substr(0, 4000);
        EXPECT_NE(r.out.find("end: reached mode 0x300 -> end of run\n"), std::string::npos) << r.out.substr(0, 4000);
        const std::string seen = commandOutput(
            "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\n"
            "d = list(Image.open(sys.argv[1]).convert('RGB').getdata())\n"
            "print(d.count((206, 41, 41)), d.count((41, 206, 41)))\" '" + at + "/shot.png' 2>&1");
        ASSERT_EQ(sscanf(seen.c_str(), "%d %d", &red, &green), 2) << seen;
        EXPECT_EQ(red, 128 * 128) << seen;
        EXPECT_EQ(green, row ? (320 - 128) * 128 : (240 - 128) * 128) << seen;
        fs::remove_all(at);
    }
}

// The four numbers of a placement are optional only over a slot that has an
// enemy to keep them from: the disc's, or one a table patch puts there. Over
// an empty slot, a placement that lacks any of them (one only, or three of
// four) is skipped by the game and warned of by the validator, naming the
// encounter, the slot and the four keys; one with all four is placed, and
// one that empties the slot changes nothing. The warnings leave the mod "ok"
// (exit 0).
TEST_F(ModValidateStages, APlacementOverAnEmptySlotNeedsItsFourNumbers) {
    // The disc's encounter table as the whole-game disc lays it: the first
    // encounters whose second slot is empty, and one whose is filled.
    const EncFixTables t = encFixTables(7, {60, 62});
    std::vector<int> empty, filled;
    for (int e = 1; e < FIELD_ENCOUNTERS; e++) {
        std::vector<int>& to = t.rows[(size_t)e].enemy[1] ? filled : empty;
        if (to.size() < (&to == &empty ? 5u : 1u)) to.push_back(e);
    }
    ASSERT_EQ(empty.size(), 5u);
    ASSERT_EQ(filled.size(), 1u);
    enum Outcome { SKIPPED, PLACED, EMPTIED };
    const struct {
        int encounter;
        const char* slot;
        Outcome said;
    } placements[] = {
        {empty[0], R"({"enemy": 60})", SKIPPED},
        {empty[1], R"({"enemy": 60, "level": 5, "hp": 50, "mp": 5})", SKIPPED},
        {empty[2], R"({"enemy": 60, "level": 5, "hp": 50, "mp": 5, "strength": 16})", PLACED},
        {empty[3], R"({"enemy": 0})", EMPTIED},
        {filled[0], R"({"enemy": 60})", PLACED},
        // Filled by the table patch below.
        {empty[4], R"({"enemy": 60})", PLACED},
    };
    std::string doc = R"({"format": "encounters-v1", "encounters": {)";
    for (const auto& p : placements)
        doc += (doc.back() == '{' ? "\"" : ", \"") + std::to_string(p.encounter) + "\": {\"2\": " + p.slot + "}";
    const PierFiles mod = {{"content/encounters.json", doc + "}}"},
                           {"tables/field_encounters.json", R"({"format": "field_encounters-v1", "rows": {")" +
                                                                std::to_string(empty[4]) + R"(": {"enemy2": )" +
                                                                std::to_string(t.rows[(size_t)filled[0]].enemy[1]) + "}}}"}};
    const std::string tmp = runFolder("placements", mod, R"({"format": "mod-v1", "version": "1.0.0", "kind": "content"})");
    const std::string m = tmp + "/user/mods/harbor";

    ProgramRun r = runProgram(tmp, "", {img.cue, "--validate-mod", "harbor"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const auto skip = [](int encounter) {
        return "content/encounters.json encounter " + std::to_string(encounter) +
               " slot 2 skipped: that slot is empty, so the placement needs \"level\", \"hp\", \"mp\" and \"strength\"\n";
    };
    std::string want = "validating 1 mod\nmod harbor (1.0.0, content)\n";
    for (const auto& p : placements)
        if (p.said == SKIPPED) want += "  warning " + skip(p.encounter);
    EXPECT_EQ(r.out, want + "  ok (with warnings)\nsummary: 1 mod, 0 with errors, 0 errors, 2 warnings, 0 skipped\n")
        << r.err;

    // The game, entering the field, skips the same two, each said once by
    // its file, and places the others.
    r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "60", "", "0", "warp:200"});
    EXPECT_EQ(r.code, 0) << r.err;
    for (const auto& p : placements) {
        SCOPED_TRACE(p.encounter);
        const std::string line = "[vaskrel] " + m + "/" + skip(p.encounter);
        const size_t at = r.err.find(line);
        EXPECT_EQ(at != std::string::npos, p.said == SKIPPED) << r.err;
        if (at != std::string::npos) {
            EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << r.err;
        }
        const std::string placed = "encounter " + std::to_string(p.encounter) + " slot 2 (by number) placed: fighter 60 ";
        EXPECT_EQ(r.err.find(placed) != std::string::npos, p.said == PLACED) << r.err;
    }
    fs::remove_all(tmp);
}

// The entries a tool says are skipped, as "stage <stage> <entry>: <reason>":
// the game's lines of mod harbor, or the validator's warnings of any of
// harbor's stage documents (without the story progress values it adds).
std::set<std::string> skipsSaid(const std::string& text, bool game) {
    static const std::regex gameLine(R"(\[stages\] harbor: stages/[a-z0-9]+/stage\.json: (stage \S+ .*) skipped: (.*))");
    static const std::regex validatorLine(R"(  warning stages/[a-z0-9]+/stage\.json: (stage \S+ .*) skipped: (.*?))"
                                          R"(( \((coming from place|at story progress) [0-9a-z,;\s]+\))?)");
    std::set<std::string> out;
    std::istringstream lines(text);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line))
        if (std::regex_match(line, m, game ? gameLine : validatorLine)) out.insert(m[1].str() + ": " + m[2].str());
    return out;
}

std::string joined(const std::set<std::string>& s) {
    std::string out;
    for (const std::string& x : s) out += x + "\n";
    return out;
}

// Where an entry of a stage document does not fit the stage the player
// enters, the game skips it with a line naming the entry and the reason,
// and --validate-mods names the same entries for the same reasons, from the
// document's file, before any visit: one document for each reason the game
// skips for.
TEST_F(ModValidateStages, TheValidatorNamesWhatTheGameSkipsInItsWords) {
    struct Case {
        const char* name;
        PierFiles mod;
        const char* script;  // the key script that enters the stage
        std::vector<std::string> skipped;
        PierFiles data = {};     // appended to the data folder's files
        std::string when = "";  // the story progress values or places the validator names
        const char* applied = nullptr;  // a key script that enters the stage where nothing is skipped
        const char* more = nullptr;     // the line counting the entries skipped past the first few
    };
    const auto s200 = [](const std::string& sections) {
        return PierFiles{{"stages/s200/stage.json", R"({"format": "stage-patch-v1", )" + sections + "}"}};
    };
    const std::string none = "the stage's list has no actor here at this story progress";
    std::string kArea = R"({"rate": 1, "slots": [)";
    for (int k = 0; k < 8; k++) kArea += std::string(k ? ", " : "") + R"({"encounter": 1, "stage": 0, "music": 0})";
    kArea += "]}";
    const std::string one = none + " (it has 1: index 0)";
    std::string events = R"("events": {"patch": [)";
    for (int id = 900; id < 940; id++)
        events += (id > 900 ? ", " : "") + std::string(R"({"id": )") + std::to_string(id) + R"(, "script": [["end"]]})";
    events += "]}";
    const std::string noEvent = ": the stage's table has no event with this id at this story progress";
    const Case cases[] = {
        {"event_id", s200(R"("events": {"patch": [{"id": 999, "script": [["end"]]}]})"), "warp:200",
         {"stage 200 event 999: the stage's table has no event with this id at this story progress"}},
        {"event_key", s200(R"("events": {"patch": [{"key": "bell", "script": [["end"]]}]})"), "warp:200",
         {"stage 200 event \"harbor:bell\": no event has this key"}},
        // Stage 200 has no battles: an added area goes with the rest.
        {"battles_none",
         s200(R"("battles": {"add": [{"area": 1, "rate": 0, "slots": [{"encounter": 1, "stage": 0, "music": 0}]}],
             "patch": [{"area": 2, "rate": 1}]})"),
         "warp:200",
         {"stage 200 battles area 1: the stage has no battles at this story progress",
          "stage 200 battles area 2: the stage has no battles at this story progress"}},
        // Stage 200 has one character; index 0 is patched.
        {"actor_index", s200(R"("actors": {"patch": [{"index": 0, "x": 40}, {"index": 1, "x": 40}], "remove": [5]})"),
         "warp:200", {"stage 200 actor 1: " + one, "stage 200 actor 5: " + one}},
        {"actor_key",
         crewed(s200(R"("actors": {"patch": [{"key": "nobody", "x": 40}, {"key": "mate", "x": 50}],
             "add": [{"key": "mate", "sprite": "crew", "x": 9, "y": 9}], "remove": ["ghost", "mate"]})")),
         "warp:200",
         {"stage 200 actor \"harbor:nobody\": no actor has this key",
          "stage 200 actor \"harbor:mate\": no actor has this key (this document adds it, and a document's patches "
          "run before its additions)",
          "stage 200 actor \"harbor:ghost\": no actor has this key"}},
        // Mod dock loads before harbor, so what it removes is gone for
        // harbor's patches; a document's own removal runs after its
        // patches and takes them away, so they are skipped too.
        {"removed_before",
         {{"../dock/mod.json", R"({"format": "mod-v1", "version": "1.0.0"})"},
          {"../dock/stages/s200/stage.json",
           R"({"format": "stage-patch-v1", "actors": {"remove": [0]}, "slots": {"remove": [1]}})"},
          {"stages/s200/stage.json",
           R"({"format": "stage-patch-v1", "actors": {"patch": [{"index": 0, "x": 40}]}, "slots": {"patch":
           [{"index": 1, "x": 40}, {"index": 2, "x": 40}]}})"}},
         "warp:200",
         {"stage 200 actor 0: an earlier patch removed it", "stage 200 slot 1: an earlier patch removed it"}},
        {"patched_and_removed",
         s200(R"("actors": {"patch": [{"index": 0, "x": 40}], "remove": [0]},
             "slots": {"patch": [{"index": 1, "x": 40}, {"index": 2, "x": 40}], "remove": [1]})"),
         "warp:200",
         {"stage 200 actor 0: this document removes it too (its removals run after its patches)",
          "stage 200 slot 1: this document removes it too (its removals run after its patches)"}},
        // Stage 210 has battle areas 1 and 2: an area past them, and an
        // added one that is not the next.
        {"battles_past",
         {{"stages/s210/stage.json",
           R"({"format": "stage-patch-v1", "battles": {"patch": [{"area": 3, "rate": 1}, {"area": 2, "rate": 1}],
           "add": [{"area": 4, "rate": 0, "slots": [{"encounter": 1, "stage": 0, "music": 0}]}]}})"}},
         "warp:210",
         {"stage 210 battles area 3: the stage has 2 areas",
          "stage 210 battles area 4: an added area is the next one after the stage's last (2), here area 3"}},
        {"slots", s200(R"("slots": {"patch": [{"index": 3, "x": 40}, {"key": "gate", "x": 40}], "remove": [7]})"),
         "warp:200",
         {"stage 200 slot 3: the stage's table has no slot here at this story progress",
          "stage 200 slot \"harbor:gate\": no slot has this key",
          "stage 200 slot 7: the stage's table has no slot here at this story progress"}},
        // A sprite is drawn from an image of its own, in a patch of a stage
        // of the game and in a new stage; a character of the game needs an
        // image the stage has, and stage 200's character uses none.
        {"sprite_image",
         crewed(s200(R"("actors": {"add": [{"key": "mate", "sprite": "crew", "x": 9, "y": 9, "image": 2}],
             "patch": [{"index": 0, "image": 2}]})")),
         "warp:200",
         {"stage 200 actor \"harbor:mate\": image 2: a sprite a mod brings is drawn from an image of its own (leave "
          "\"image\" out)",
          "stage 200 actor 0: image 2: this stage has no actor images"}},
        {"new_stage_image",
         crewed(pier(std::string(kPierStart) + R"(, "actors": {"add": [{"key": "crew", "sprite": "crew", "x": 20,
             "y": 20, "image": 0}]}})", 128, 0, 0)),
         "mode:300,field,still,reach:300",
         {"stage harbor:pier actor \"harbor:crew\": image 0: a sprite a mod brings is drawn from an image of its own "
          "(leave \"image\" out)"}},
        // Stage 530's setup takes its first slot list up to story progress
        // 25 and its second from 26: given one slot, then three (a stage of
        // its own archives, reached by a warp row), a patch of slot 2 is
        // skipped only up to 25, where the game enters it, and the validator
        // names those values.
        {"slots_by_progress",
         {{"stages/s530/stage.json", R"({"format": "stage-patch-v1", "slots": {"patch": [{"index": 2, "x": 40}]}})"}},
         "warp:530",
         {"stage 530 slot 2: the stage's table has no slot here at this story progress"},
         {{"field/stage_rows.txt", stageRowFor(*stageCatalog(530), 4)},
          {"warp_stages.txt", "530 242 300 400 0 -1\n"},
          {"field/stages/s530.json", R"({"format": "stage-v1", "stage": 530, "slots": [{"type": "depth", "arg": 0}]})"},
          {"field/stages/s530-1.json", R"({"format": "stage-v1", "stage": 530, "slots": [{"type": "depth", "arg": 0},
            {"type": "event", "arg": 52}, {"type": "event", "arg": 52}]})"}},
         " (at story progress 0 to 25)"},
        // Stage 850's setup picks its battle set by the place the player
        // comes from: given a set of three areas for place 0 and one of two
        // for place 5, a patch of area 3 is skipped only coming from place
        // 5, and the validator names that place.
        {"battles_by_place",
         {{"stages/s850/stage.json", R"({"format": "stage-patch-v1", "battles": {"patch": [{"area": 3, "rate": 1}]}})"}},
         "place:5,warp:850",
         {"stage 850 battles area 3: the stage has 2 areas"},
         {{"field/stage_rows.txt", stageRowFor(*stageCatalog(850), 4)},
          {"field/stages/s850.json", R"({"format": "stage-v1", "stage": 850, "battles": {"place": 0,
            "serial": 1, "areas": [)" + kArea + ", " + kArea + ", " + kArea + "]}}"},
          {"field/stages/s850-1.json", R"({"format": "stage-v1", "stage": 850, "battles": {"place": 5,
            "serial": 2, "areas": [)" + kArea + ", " + kArea + "]}}"}},
         " (coming from place 5)", "place:0,warp:850"},
        // Stage 201 has no installed lists: it runs without characters.
        {"stage_without_lists",
         {{"stages/s201/stage.json", R"({"format": "stage-patch-v1", "actors": {"patch": [{"index": 0, "x": 40}]}})"}},
         "warp:201", {"stage 201 actor 0: " + none + " (it has none)"}},
        // Past the first few entries of one document, one line counts the
        // rest ("slots": 3 entries, no such line).
        {"many_events", s200(events), "warp:200",
         {"stage 200 event 900" + noEvent, "stage 200 event 901" + noEvent, "stage 200 event 902" + noEvent},
         {}, "", nullptr, "and 37 more skipped in stages/s200/stage.json\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tmp = runFolder(std::string("skips_") + c.name, c.mod);
        for (const auto& f : c.data) std::ofstream(tmp + "/user/data/" + f.first, std::ios::app) << f.second;
        const std::set<std::string> want(c.skipped.begin(), c.skipped.end());
        ProgramRun v = runProgram(tmp, "", {img.cue, "--validate-mods"});
        EXPECT_EQ(v.out.find("  error "), std::string::npos) << v.out << v.err;
        EXPECT_EQ(joined(skipsSaid(v.out, false)), joined(want)) << v.out << v.err;
        for (const std::string& skip : c.skipped) {
            const size_t colon = skip.find(": ");
            const std::string said = skip.substr(0, colon) + " skipped" + skip.substr(colon) + c.when + "\n";
            EXPECT_NE(v.out.find(said), std::string::npos) << said << v.out;
        }
        const bool pierRun = std::string(c.script).rfind("mode:", 0) == 0;
        ProgramRun g = runProgram(tmp, "QZK_LOG=stages", {img.cue, pierRun ? "900" : "120", "", "0", c.script});
        EXPECT_EQ(g.code, 0) << g.out << g.err;
        EXPECT_EQ(joined(skipsSaid(g.err, true)), joined(want)) << g.out.substr(0, 3000) << g.err.substr(0, 8000);
        for (const std::string& more : {std::string("  warning "), std::string("[stages] harbor: ")})
            EXPECT_EQ((more[0] == '[' ? g.err : v.out).find(more + (c.more ? c.more : "and ")) != std::string::npos,
                      c.more != nullptr)
                << v.out << g.err.substr(0, 8000);
        if (c.applied) {
            ProgramRun a = runProgram(tmp, "QZK_LOG=stages", {img.cue, "120", "", "0", c.applied});
            EXPECT_EQ(a.code, 0) << a.out << a.err;
            EXPECT_EQ(joined(skipsSaid(a.err, true)), "") << a.out.substr(0, 3000) << a.err.substr(0, 8000);
        }
        fs::remove_all(tmp);
    }
}

// A talk's warp puts the player inside the wall that fills the pier's map
// left of x 100, the keeper beyond it: every step the pad asks for toward
// the keeper pushes the player the other way, and the map's edge holds them
// where it would have let them walk off it.
TEST_F(ModValidateStages, APlayerInsideAWallStaysOnTheMap) {
    PierFiles mod = crewed(pier(R"({"format": "stage-new-v1", "start": {"x": 120, "y": 64}, "actors": {"add": [{"key":
        "keeper", "sprite": "crew", "x": 110, "y": 64}]}})", 128, 0, 0));
    mod[2].second = png(128, 128, [](int x, int) { return x >= 100 ? 1 : 0; });
    mod.push_back({"stages/s200/stage.json",
                   R"({"format": "stage-patch-v1", "actors": {"patch": [{"index": 0, "talks": [{"entry": 0,
                   "actions": [["warp", "harbor:pier", 60, 64, 6]]}]}]}})"});
    const std::string tmp = runFolder("walled_walk", mod);
    ProgramRun r = runProgram(tmp, "QZK_STAGE_APPLY=0", {img.cue, "1500", "", "0", "warp:200,reach:300,walkto:char:0"});
    ASSERT_EQ(r.code, 0) << r.out.substr(0, 4000) << r.err.substr(0, 4000);
    std::smatch m;
    const std::regex stopped(R"(not reached in [0-9]+ frames \(the player at \((-?[0-9]+), (-?[0-9]+)\)\))");
    ASSERT_TRUE(std::regex_search(r.err, m, stopped)) << r.out.substr(0, 4000) << r.err.substr(0, 8000);
    const int x = std::stoi(m[1].str()), y = std::stoi(m[2].str());
    EXPECT_GE(x, 0) << m[0];
    EXPECT_LT(x, 128) << m[0];
    EXPECT_GE(y, 0) << m[0];
    EXPECT_LT(y, 128) << m[0];
    fs::remove_all(tmp);
}

}  // namespace
