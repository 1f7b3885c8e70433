// The whole program over one synthetic whole-game disc, driven by key
// scripts from power-on: each row is a path between modes that must keep
// working together, run headless through the real binary and ended by
// reaching its mode, with its screenshot and captures looked at by an
// independent reader.
//
// Paths of the end-to-end table this disc cannot carry yet, and what stops each:
// - naming and the starter team: the first stage's lists come from the data
//   folder (the fixture's stage document), so its opening event runs and
//   leaves for the player naming, but the naming screen opens no welcome
//   dialog on this disc (its text windows need the font layout, FONT_LAYOUT,
//   which is missing), so the name drive cannot type a name or take a team;
// - walk, talk, a sign, a choice, a lift and an event script in the first
//   stage: the stage after the naming (785) is not reached (above), and the
//   key script has no step that walks to a character or a sign and talks;
// - an encounter met in the field: the first stage has no areas (no stage
//   data), so the encounter is fired by number from the first menu; a
//   technique or an attack of the battle pilot takes no hit points from the
//   enemies, so the win is the harness's (battleplay:win); experience and a
//   level: STFGTREP_rewards and STFGTREP_evolutionLists are not on this disc
//   (won battles pay nothing);
// - a lost or fled battle: the battle pilot has no loss or flight, and turns
//   change no hit points (above), so neither end comes;
// - field menu, save, load from the title: STGMCARD_prevModes is missing and
//   the key script has no steps for the field menu's screens or the card
//   slots; the lab, gym, shop and partner naming are reached only by a jump
//   from the first menu (mode:), not from a town stage (no stage data);
// - the card shop, deck editor and album: reached only by a jump, and the
//   font layout (FONT_LAYOUT) is missing, so no glyph run can be checked;
// - options and mods, and the export of every kind: no key-script steps
//   change a binding and leave; the export needs sound banks (the bank tables
//   and heads are not on this disc) and the partners' portrait sheets.
#include "fixtures/game_disc.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
    // The first stage's opening event (its script from the data folder)
    // leaves for the player naming.
    {"PowerOnThroughTheFirstStagesOpeningEventToTheNaming",
     "start,wait,skipmovie,waittitle,startuntil,newgame,confirm,wait,reach:500", "430",
     {"boot: mode 0xE00 (STQZTITL", "boot: mode 0x2D7 (FIELDSTG (the field))\n",
      "boot: mode 0x500 (STPLNMET (player name entry))\n", "end: reached mode 0x500 -> end of run\n"},
     {{"shot_f430.png", 200, kFieldLines}},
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
        dataFiles = g.dataFiles;
    }
    static void TearDownTestSuite() { discRemoveTree(dir); }

    ProgramRun run(const Row& row, const std::string& tmp) {
        std::filesystem::create_directories(tmp);
        for (const auto& f : dataFiles) {
            const std::string path = tmp + "/user/data/" + f.first;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path) << f.second;
        }
        std::vector<std::string> args = {img.cue, "8000", tmp + "/shot.png", "0", row.script};
        if (row.captures[0]) args.push_back(row.captures);
        return runProgram(tmp, row.env, args);
    }

    static std::string dir, why;
    static DiscImage img;
    static bool ok;
    static std::vector<std::pair<std::string, std::string>> dataFiles;
};

std::vector<std::pair<std::string, std::string>> GameRun::dataFiles;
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
        ASSERT_NE(found, std::string::npos) << line << " after offset " << at << ":\n" << r.out.substr(at, 3000);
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
