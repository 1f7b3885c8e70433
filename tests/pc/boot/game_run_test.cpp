// The whole program over one synthetic whole-game disc, driven by key
// scripts from power-on: each row is a path between modes that must keep
// working together, run headless through the real binary and ended by
// reaching its mode, with its screenshot and captures looked at by an
// independent reader.
//
// Paths of the end-to-end table this disc cannot carry yet, and what stops each:
// - naming and the starter team on the way to the first stage, and walk, talk,
//   a sign, a choice, a lift and an event script in it: the stage setup rows
//   and lists are not on the disc as a table and the build's own setups hold
//   no actors or talks ("stage setup rows and lists" missing), so the first
//   stage starts no story and has nobody to talk to;
// - an encounter met in the field: the first stage has no areas (no stage
//   data), so the encounter is fired by number from the first menu; a
//   technique or an attack of the battle pilot takes no hit points from the
//   enemies, so the win is the harness's (battleplay:win); experience and a
//   level: STFGTREP_rewards and STFGTREP_evolutionLists are not on this disc
//   (won battles pay nothing);
// - a lost or fled battle: the battle pilot has no loss or flight, and turns
//   change no hit points (above), so neither end comes;
// - field menu, save, load from the title (GameRunSaves): the first stage
//   after a new game is below the story step that opens the menu and has no
//   save point (no stage data), and the naming screen's files are not on the
//   disc, so the run warps to a stage with the player named (name:) and
//   saves through the harness (fieldsave); the card screen is not reached:
//   its strip option needs item 402, which nothing on this disc gives, and
//   with no glyphs (FONT_LAYOUT) the screens are told apart only by what
//   they change (the party order, carried through the save and the load);
// - the lab, gym, shop and partner naming are reached only by a jump from
//   the first menu (mode:), not from a town stage (no stage data);
// - the card shop, deck editor and album: reached only by a jump, and the
//   font layout (FONT_LAYOUT) is missing, so no glyph run can be checked;
// - options and mods (GameRunOptions): the options screen is opened by the
//   harness (options:) and driven by its own script (QZK_OPTIONS_SCRIPT), not
//   reached from a menu of the game; the mod's item and technique are seen
//   in the mods log, not in a screen (no glyphs, and no shop or bag screen
//   on this path lists them);
// - the export of every kind: it needs sound banks (the bank tables and heads
//   are not on this disc) and the partners' portrait sheets.
#include "fixtures/game_disc.h"
#include "fixtures/memcard/memcard_env.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Shot {
    const char* file;     // "shot.png" or a capture "shot_f<N>.png"
    int minLit;           // pixels that are not black, at least
    const char* colours;  // "r,g,b;..." each present
};

struct Row {
    const char* name;
    const char* script;
    const char* captures;
    std::vector<const char*> lines;  // in this order in standard output
    std::vector<Shot> shots;
    const char* env;
};

// The row's name stands for it in test listings.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// The clear colour the front end's and the duel's screens fill with; the
// field's first frame draws two lines of its own over black.
const char* const kClear = "24,24,24";
const char* const kFieldLines = "57,57,206;0,231,255";

const Row kRows[] = {
    {"PowerOnToTheFirstStage",
     "start,wait,skipmovie,waittitle,startuntil,newgame,confirm,reach:2D7", "10,120",
     {"boot: mode 0x1600 (country select)\n", "pad: barrier 2 is satisfied (mode 0xE02)",
      "boot: mode 0xE00 (STQZTITL", "pad: step 7's key took effect", "boot: mode 0x2D7 (FIELDSTG (the field))\n",
      "end: reached mode 0x2D7 -> end of run\n"},
     {{"shot_f10.png", 320 * 240, kClear}, {"shot_f120.png", 320 * 240, kClear}, {"shot.png", 200, kFieldLines}},
     ""},
    {"EncounterBattleReportAndBackToTheField", "battleenc:5,battleplay:win,until:207,reach:207", "",
     {"pad: battle encounter 5: stage 10 music 2, enemies 62/62/60\n",
      "pad: battle fired: mode 0x600, modeArg 0, from mode 0x1600\n", "boot: mode 0x600 (FIGHTSTG (battle))\n",
      "boot: mode 0x1400 (STFGTREP (battle report))\n", "auto ", ": results message -> cross",
      "boot: mode 0x207 (FIELDSTG (the field))\n", "end: reached mode 0x207 -> end of run\n"},
     {{"shot.png", 150, kFieldLines}},
     "QZK_BATTLE_EVENT_LOG=1"},
    // The disc's first movie holds 4 of the 1776 frames the title plays it
    // to: once its stream runs dry the movie ends by itself and the title
    // comes, though the script's skip never pressed Start.
    {"AMovieThatRunsDryEndsIntoTheTitle", "start,wait,movieskip:2,waittitle,startuntil,newgame,confirm,reach:2D7", "",
     {"boot: mode 0xE02 (STQZTITL", "pad: barrier 2 is satisfied (mode 0xE02)", "boot: mode 0xE00 (STQZTITL", "pad: barrier 3 is satisfied (mode 0xE00)",
      "boot: mode 0x2D7 (FIELDSTG (the field))\n", "end: reached mode 0x2D7 -> end of run\n"},
     {{"shot.png", 200, kFieldLines}},
     ""},
    {"CardMatchAgainstTheComputerToItsEnd", "cardauto:5,until:207,reach:207", "300",
     {"pad: mode fired: mode 0x700, modeArg 5, from mode 0x1600\n", "auto ", ": deck choice -> cross",
      ": round end message -> cross", "boot: mode 0x207 (FIELDSTG (the field))\n",
      "end: reached mode 0x207 -> end of run\n"},
     {{"shot_f300.png", 320 * 240, kClear}, {"shot.png", 150, kFieldLines}},
     ""},
};

// "w h lit" and, for each wanted colour, 1 when the picture holds it: the
// reading is Pillow's, not the program's.
std::string shotFacts(const std::string& path, const char* colours) {
    std::string cmd = "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\n"
                      "im = Image.open(sys.argv[1]).convert('RGB')\npx = set(im.getdata())\n"
                      "lit = sum(1 for p in im.getdata() if p != (0, 0, 0))\n"
                      "want = [tuple(int(v) for v in c.split(',')) for c in sys.argv[2].split(';')]\n"
                      "print(im.size[0], im.size[1], lit, ''.join('1' if c in px else '0' for c in want))\" '" +
                      path + "' '" + colours + "' 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

size_t colourCount(const char* colours) {
    const std::string list(colours);
    return (size_t)std::count(list.begin(), list.end(), ';') + 1;
}

std::vector<std::string> traceLines(const std::string& err) {
    std::vector<std::string> lines;
    for (size_t at = 0; (at = err.find("battle-trace: ", at)) != std::string::npos;) {
        size_t end = err.find('\n', at);
        lines.push_back(err.substr(at, end - at));
        at = end;
    }
    return lines;
}

class GameRun : public ::testing::TestWithParam<Row> {
  protected:
    static void SetUpTestSuite() {
        dir = discTempDir("game_run");
        GameDisc g;
        std::string err;
        ok = gameDiscBuild(&g, dir + "/disc", &img, &err);
        for (const std::string& m : g.missing) err += " missing " + m;
        why = err;
    }
    static void TearDownTestSuite() { discRemoveTree(dir); }

    ProgramRun run(const Row& row, const std::string& tmp) {
        std::filesystem::create_directories(tmp);
        std::vector<std::string> args = {img.cue, "8000", tmp + "/shot.png", "0", row.script};
        if (row.captures[0]) args.push_back(row.captures);
        return runProgram(tmp, row.env, args);
    }

    static std::string dir, why;
    static DiscImage img;
    static bool ok;
};

std::string GameRun::dir, GameRun::why;
DiscImage GameRun::img;
bool GameRun::ok;

TEST_P(GameRun, TheScriptReachesItsModeAndTheScreensShowIt) {
    ASSERT_TRUE(ok) << why;
    ASSERT_EQ(why, "");
    const Row& row = GetParam();
    const std::string tmp = dir + "/" + row.name;
    ProgramRun r = run(row, tmp);
    ASSERT_EQ(r.code, 0) << r.out.substr(0, 4000);
    size_t at = 0;
    for (const char* line : row.lines) {
        const size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after offset " << at;
        at = found;
    }
    EXPECT_EQ(r.out.find("presented 8000 frames"), std::string::npos) << "the script ran out of frames";
    // What a stage lacks is said once per load, not on every run of its setup.
    const std::string noData = "field: stage 200 has no installed data";
    size_t said = 0;
    for (size_t p = 0; (p = r.err.find(noData, p)) != std::string::npos; p += noData.size()) said++;
    EXPECT_EQ(said, 1u) << noData;
    for (const Shot& s : row.shots) {
        SCOPED_TRACE(s.file);
        int w = 0, h = 0, lit = 0;
        char have[16] = "";
        const std::string facts = shotFacts(tmp + "/" + s.file, s.colours);
        ASSERT_EQ(sscanf(facts.c_str(), "%d %d %d %15s", &w, &h, &lit, have), 4) << facts;
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        EXPECT_GE(lit, s.minLit) << "the screen is black where it must show its mode";
        EXPECT_EQ(std::string(have), std::string(colourCount(s.colours), '1'))
            << "a colour the screen must hold is missing: " << s.colours;
    }
    if (!row.env[0]) return;
    // The battle's events are the same on a second run of the same script.
    const std::vector<std::string> first = traceLines(r.err);
    ASSERT_FALSE(first.empty()) << "no battle trace";
    ProgramRun again = run(row, tmp + "_again");
    ASSERT_EQ(again.code, 0);
    EXPECT_EQ(traceLines(again.err), first);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, GameRun, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The field menu's screens from a field stage, a save from the field, and
// after the program has quit a load from the title: the loaded game, saved
// again into the next slot, is the first save byte for byte but for the play
// time that went on and the checksum over it.
const char* const kMenusAndSave =
    "warp:225,4,name:ALMA,field,still,start,still,cross,wait,still,triangle,"  // the items screen
    "still,down,still,cross,still,cross,still,down,still,cross,still,triangle,"  // party order: 1 and 3 trade
    "still,down,still,cross,still,triangle,"                                     // the map
    "still,down,still,down,still,cross,still,cross,still,cross,still,triangle,"  // status, the form panel
    "still,down,still,cross,still,triangle,still,triangle,still,triangle,"       // the equipment panel
    "still,triangle,wait,field,still,"                                           // back to the field
    "fieldsave,wait,still,cross,still,cross,still,cross,still:200,cross,"        // create the file, save slot 1
    "still,triangle,still,triangle,wait,field,reach:207";
const char* const kLoadAndSaveAgain =
    "start,wait,skipmovie,waittitle,startuntil,still,down,still,cross,wait,"  // continue
    "still,cross,still,cross,still:200,cross,wait,field,"                     // load slot 1
    "still,fieldsave,wait,still,cross,still,right,still,cross,still:200,cross,"  // save slot 2
    "still,triangle,still,triangle,wait,field,reach:207";

// The game blocks of the two slot files as the independent reader sees
// them: "same" or the offsets that differ, and each block's own checksum.
std::string compareSlots(const std::string& saves) {
    const std::string cmd =
        "/usr/bin/python3 -c \"import sys, struct\n"
        "def game(path):\n"
        "    d = open(path, 'rb').read()\n"
        "    assert d[:8] == b'QZKSAVE\\\\0'\n"
        "    at = d.index(b'GAME')\n"
        "    n = struct.unpack_from('<I', d, at + 4)[0]\n"
        "    return d[at + 8:at + 8 + n]\n"
        "a, b = game(sys.argv[1] + '/slot0.qzksave'), game(sys.argv[1] + '/slot1.qzksave')\n"
        "def sealed(g):\n"
        "    x = 0\n"
        "    for v in g[4:]: x ^= v\n"
        "    return x == g[0]\n"
        "diff = [i for i in range(len(a)) if a[i] != b[i]]\n"
        "party = struct.unpack_from('<3i', a, 112)\n"
        "print(len(a), len(b), sealed(a), sealed(b), 'name=' + a[84:88].decode(), 'party=%d,%d,%d' % party,\n"
        "      'same' if all(i == 0 or 72 <= i < 84 for i in diff) else diff[:8])\" '" +
        saves + "' 2>&1";
    return memcard_test::runCommand(cmd);
}

TEST(GameRunSaves, TheFieldMenuSavesQuitsAndTheLoadedGameSavesTheSameBlock) {
    const std::string dir = discTempDir("game_run_saves");
    GameDisc g;
    DiscImage img;
    std::string err;
    ASSERT_TRUE(gameDiscBuild(&g, dir + "/disc", &img, &err)) << err;
    const std::string tmp = dir + "/run";
    std::filesystem::create_directories(tmp);
    ProgramRun a = runProgram(tmp, "", {img.cue, "8000", tmp + "/shot.png", "0", kMenusAndSave});
    ASSERT_EQ(a.code, 0) << a.out.substr(0, 4000) << a.err;
    size_t at = 0;
    for (const char* line : {"pad: warp fired: stage 225", "boot: mode 0x1000 (STSTATUS", "boot: mode 0x207 (FIELDSTG",
                             "the field leaves for mode 0xC00 to save", "boot: mode 0xC00 (STGMCARD",
                             "boot: mode 0x207 (FIELDSTG", "end: reached mode 0x207 -> end of run\n",
                             "boot: final party 7,6,0;"}) {
        const size_t found = a.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after offset " << at << "\n" << a.out.substr(0, 6000);
        at = found;
    }
    EXPECT_EQ(a.err.find("pad: barrier"), std::string::npos) << a.err;
    EXPECT_EQ(a.err.find("STGMCARD_prevModes"), std::string::npos) << "the table of previous modes is found";

    ProgramRun b = runProgram(tmp, "", {img.cue, "8000", tmp + "/shot.png", "0", kLoadAndSaveAgain});
    ASSERT_EQ(b.code, 0) << b.out.substr(0, 4000) << b.err;
    at = 0;
    for (const char* line : {"boot: mode 0xE00 (STQZTITL", "boot: mode 0xC00 (STGMCARD", "boot: mode 0x207 (FIELDSTG",
                             "the field leaves for mode 0xC00 to save", "end: reached mode 0x207 -> end of run\n",
                             "boot: final party 7,6,0;"}) {
        const size_t found = b.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after offset " << at << "\n" << b.out.substr(0, 6000);
        at = found;
    }
    EXPECT_EQ(b.out.find("presented 8000 frames"), std::string::npos) << "the script ran out of frames";
    EXPECT_EQ(compareSlots(tmp + "/user/saves/default"), "9924 9924 True True name=ALMA party=7,6,0 same\n");
    const std::string shot = shotFacts(tmp + "/shot.png", kFieldLines);
    EXPECT_EQ(shot.substr(0, 8), "320 240 ") << shot;
    discRemoveTree(dir);
}

}  // namespace

namespace {

void putText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(discWriteFile(path, std::vector<uint8_t>(text.begin(), text.end()))) << path;
}

// The options screen over the field: the key bound to cross is captured
// anew and the text speed turned on, the screen left; the settings file then
// holds both. A mod folder's item, technique and stage patch are loaded at
// the start, and the patch is applied when its stage is entered.
TEST(GameRunOptions, ABindingAndTheTextSpeedHoldAndAModFolderIsSeenInTheGame) {
    const std::string dir = discTempDir("game_run_options");
    GameDisc g;
    DiscImage img;
    std::string err;
    ASSERT_TRUE(gameDiscBuild(&g, dir + "/disc", &img, &err)) << err;
    const std::string tmp = dir + "/run", mod = tmp + "/user/mods/tide";
    putText(mod + "/mod.json", "{\"format\": \"mod-v1\", \"kind\": \"content\"}");
    putText(mod + "/content/items.json",
            "{\"format\": \"items-v1\", \"new\": {\"tonic\": {\"base\": 5, \"name\": {\"eng\": \"Tonic\"}}}}");
    putText(mod + "/content/techs.json",
            "{\"format\": \"techs-v1\", \"new\": {\"zap\": {\"base\": 3, \"name\": {\"eng\": \"Zap\"}}}}");
    putText(mod + "/stages/s225/stage.json",
            "{\"format\": \"stage-patch-v1\", \"hiddenSpots\": {\"add\": [{\"x\": 40, \"y\": 40}]}}");
    putText(tmp + "/user/settings.ini", "[mods]\norder = tide\n[debug]\nlog = mods\n");
    // Controls tab, keyboard, the cross row: capture B. Then the display
    // tab's text speed row, turned on, and the screen left.
    ProgramRun r = runProgram(tmp, "QZK_OPTIONS_SCRIPT=w:10,c,w:10,k:B,w:10,n,n,d,d,r,w:10,b",
                              {img.cue, "8000", tmp + "/shot.png", "0",
                               "warp:225,4,options:0.4k,field,still:300,reach:207", "230"});
    ASSERT_EQ(r.code, 0) << r.out.substr(0, 4000) << r.err;
    size_t at = 0;
    for (const char* line : {"pad: warp fired: stage 225", "pad: options menu opened (tab 0, row 4, device 0",
                             "end: reached mode 0x207 -> end of run\n"}) {
        const size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after offset " << at << "\n" << r.out.substr(0, 4000);
        at = found;
    }
    EXPECT_EQ(r.out.find("presented 8000 frames"), std::string::npos) << "the script ran out of frames";
    for (const char* line : {"[mods] 1 active in ", "[items] item tide:tonic = id 403 (based on 5)\n",
                             "[techs] tech tide:zap = id 444 (based on 3)\n", "[stages] 1 stage patch file(s) kept\n",
                             "[stages] WSTAG225: slots 0 patched, 0 added, 0 removed; events 0 patched, 0 added; "
                             "battles 0 patched, 0 area(s) added; fishing 0 set, hidden spots 1 added"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err.substr(0, 4000);
    const std::string ini = fileText(tmp + "/user/settings.ini");
    EXPECT_NE(ini.find("[controls.keyboard]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\ncross = B\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\ntext_speed = on\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\norder = tide\n"), std::string::npos) << ini;
    // The options panel over the field: its frame's colour.
    const std::string open = shotFacts(tmp + "/shot_f230.png", "189,214,255");
    EXPECT_EQ(open.substr(0, 8), "320 240 ") << open;
    EXPECT_EQ(open.substr(open.size() - 2), "1\n") << open;
    discRemoveTree(dir);
}

}  // namespace
