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
// - field menu, save, load from the title: STGMCARD_prevModes is missing and
//   the key script has no steps for the field menu's screens or the card
//   slots;
// - the lab, gym, item shop and partner naming: no town stage is on the disc
//   (no stage data), so each is jumped to from the first menu (mode:) and
//   driven by keys until it leaves; the disc holds no partners, creature
//   rows or shop lists for them (the screens' files are patterned bytes), so
//   an exchange, a form, a purchase, a sale or a new name cannot happen or be
//   seen, only the screens' texts in the disc's font; the gym's drive
//   (gymdrive) picks a training, but its result never leaves the gym, so
//   the gym row only presses keys;
// - the card shop, deck editor and album: jumped to the same way; the card
//   tables (STCRDSHP_prices, STCRDSHP_slotCards, STCRDSHP_packs) and the
//   cards' image files are not on the disc, so no pack is bought or opened,
//   no deck changes and the album shows no card;
// - options and mods: no key-script steps change a binding and leave;
// - the partners' field sprites in the export: their archive names come with
//   FIELDSTG_fileEntries, which is not on the disc, so each partner's sprite
//   part fails (the export's other parts are written).
#include "fixtures/game_disc.h"
#include "fixtures/program_run.h"
#include "qzk_test_paths.h"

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
// The one ink of the disc's font (GAME_DISC_INK) over the screens' clear colour.
const char* const kInk = "255,214,0";
// Keys that take each town and card screen through some of its pages and out.
#define TOWN_KEYS "triangle,triangle,triangle,triangle,circle,circle,start,start,cross,cross"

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
    // The town's screens and the card game's, each jumped to from the first
    // menu (no town stage on the disc leads to them), driven by the keys
    // until it leaves for the mode it goes back to; their texts are drawn
    // with the disc's font, in its one ink.
    {"TownLabAndBackToItsField", "mode:D00,until:206,reach:206," TOWN_KEYS, "30",
     {"pad: mode fired: mode 0xD00, modeArg 0, from mode 0x1600\n", "boot: mode 0xD00 (STGVKLAB",
      "pad: mode 0xD00 is up", "boot: mode 0x206 (FIELDSTG (the field))\n", "end: reached mode 0x206 -> end of run\n"},
     {{"shot_f30.png", 320 * 240, kInk}, {"shot.png", 150, kFieldLines}},
     ""},
    {"TownItemShopAndBackToTheField", "mode:F00,until:207,reach:207," TOWN_KEYS, "40",
     {"pad: mode fired: mode 0xF00, modeArg 0, from mode 0x1600\n", "boot: mode 0xF00", "pad: mode 0xF00 is up",
      "boot: mode 0x207 (FIELDSTG (the field))\n", "end: reached mode 0x207 -> end of run\n"},
     {{"shot_f40.png", 150, kInk}, {"shot.png", 150, kFieldLines}},
     ""},
    {"TownGymAndBackToTheField", "mode:A00,until:207,reach:207," TOWN_KEYS, "40",
     {"pad: mode fired: mode 0xA00, modeArg 0, from mode 0x1600\n", "boot: mode 0xA00 (STGTRAIN",
      "pad: the gym is up", "boot: mode 0x207 (FIELDSTG (the field))\n", "end: reached mode 0x207 -> end of run\n"},
     {{"shot_f40.png", 320 * 240, kInk}, {"shot.png", 150, kFieldLines}},
     ""},
    {"TownPartnerRenamingAndBackToTheField", "mode:B00,until:207,reach:207," TOWN_KEYS, "40",
     {"pad: mode fired: mode 0xB00, modeArg 0, from mode 0x1600\n", "boot: mode 0xB00 (STVKNAME",
      "pad: mode 0xB00 is up", "boot: mode 0x207 (FIELDSTG (the field))\n", "end: reached mode 0x207 -> end of run\n"},
     {{"shot_f40.png", 320 * 240, kInk}, {"shot.png", 150, kFieldLines}},
     ""},
    {"CardShopAndBackToTheField", "mode:1300,49,until:207,reach:207," TOWN_KEYS, "40",
     {"pad: mode fired: mode 0x1300, modeArg 49, from mode 0x1600\n", "boot: mode 0x1300", "pad: mode 0x1300 is up",
      "boot: mode 0x207 (FIELDSTG (the field))\n", "end: reached mode 0x207 -> end of run\n"},
     {{"shot_f40.png", 150, kInk}, {"shot.png", 150, kFieldLines}},
     ""},
    // The deck editor and the album go back to the mode they came from: the
    // first menu, which leads on to the title (any title mode reaches 0xE00).
    {"DeckEditorAndBackToTheTitle", "mode:400,55,until:E00,reach:E00," TOWN_KEYS, "40",
     {"pad: mode fired: mode 0x400, modeArg 55, from mode 0x1600\n", "boot: mode 0x400", "pad: mode 0x400 is up",
      "boot: mode 0x1600 (country select)\n", "boot: mode 0xE02 (STQZTITL", "end: reached mode 0xE00 -> end of run\n"},
     {{"shot_f40.png", 320 * 240, kInk}},
     ""},
    {"CardAlbumAndBackToTheTitle", "mode:1200,until:E00,reach:E00," TOWN_KEYS, "40",
     {"pad: mode fired: mode 0x1200, modeArg 0, from mode 0x1600\n", "boot: mode 0x1200", "pad: mode 0x1200 is up",
      "boot: mode 0x1600 (country select)\n", "boot: mode 0xE02 (STQZTITL", "end: reached mode 0xE00 -> end of run\n"},
     {{"shot_f40.png", 320 * 240, kInk}},
     ""},
    // A duel ended as a win by card play, and the script's reach still ends
    // the run back in the field.
    {"CardMatchWonAndTheFieldReached", "cardauto:5,cardplay:w,reach:207", "",
     {"pad: mode fired: mode 0x700, modeArg 5, from mode 0x1600\n",
      ": the duel ends (player won): pendingFlag10 1, back to mode 0x207\n",
      "boot: mode 0x207 (FIELDSTG (the field))\n", "end: reached mode 0x207 -> end of run\n"},
     {{"shot.png", 150, kFieldLines}},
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
    return commandOutput(cmd);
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

// Every exporter over the whole disc into the user folder's data folder;
// what it wrote read back by the independent tools (pngcheck, soxi, ffprobe,
// the Khronos glTF validator); a start of the game over the same folder
// reads every exported file back and keeps it, and the lab still runs to the
// field beside the exported portraits.
class GameExport : public GameRun {};

TEST_F(GameExport, EveryKindIsWrittenAndReadBackByTheIndependentTools) {
    ASSERT_TRUE(ok) << why;
    const std::string tmp = dir + "/export";
    std::filesystem::create_directories(tmp);
    ProgramRun r = runProgram(tmp, "", {img.cue, "--export-all"});
    ASSERT_EQ(r.code, 0) << r.out << r.err.substr(0, 4000);
    EXPECT_NE(r.out.find("export-all: Done\n"), std::string::npos) << r.out;
    const std::string data = tmp + "/user/data";
    for (const std::string& done : std::vector<std::string>
         {"[video] Done: 1 movies in " + data + "/video, 0 failed\n", "[audio] Done: 71 banks in " + data + "/audio, 0 failed\n",
          "[models] Done: 91 models in " + data + "/vaskrel, 0 failed\n",
          "[menus] Done: 7 screens in " + data + "/menus, ", "[partners] Done: 8 partners in " + data + "/partners, ",
          "[sprites] Done: 8 sprites "})
        EXPECT_NE(r.err.find(done), std::string::npos) << done;
    // Each kind's files, then what the tools make of them.
    const std::string find = "find '" + data + "' -type f -name ";
    EXPECT_EQ(commandOutput(find + "'*.png' | wc -l | awk '$1 > 500 {print \"many\"}'"), "many\n");
    EXPECT_EQ(commandOutput(find + "'*.png' -print0 | xargs -0 pngcheck -q 2>&1; echo $?"), "0\n");
    EXPECT_EQ(commandOutput(find + "'*.wav' -print0 | xargs -0 -n1 soxi -t 2>&1 | sort | uniq -c | awk '{print $1, $2}'"),
              "142 wav\n");
    EXPECT_EQ(commandOutput(find + "'*.wav' -print0 | xargs -0 -n1 soxi -r 2>&1 | sort -u"), "44100\n");
    EXPECT_EQ(commandOutput("ffprobe -v error -show_entries stream=codec_type,width,height -of csv=p=0 '" + data +
                            "/video/MOVIEOPN.avi' 2>&1"),
              "video,32,32\naudio\n");
    const std::string node = "env NODE_PATH=\"${NODE_PATH:-$HOME/.cache/qzk-node/node_modules}\" node ";
    if (commandOutput(node + "-e \"require('gltf-validator')\" 2>/dev/null && echo yes") == "yes\n") {
        const std::string report =  commandOutput(find + "'*.gltf' -print0 | xargs -0 " + node + QZK_SOURCE_DIR +
                                                 "/tests/fixtures/model/validate_gltf.js | awk '{print $2, $3, $4, $5}' | sort | uniq -c");
        EXPECT_EQ(report, "     91 errors 0 warnings 0\n") << report;
    } else {
        ADD_FAILURE() << "the gltf-validator package is missing (./dev test installs it)";
    }

    // The next start finds every exported file as it wrote it.
    ProgramRun again = runProgram(tmp, "", {img.cue, "8000", tmp + "/shot.png", "0", "mode:D00,until:206,reach:206," TOWN_KEYS});
    ASSERT_EQ(again.code, 0) << again.out;
    EXPECT_NE(again.out.find("end: reached mode 0x206 -> end of run\n"), std::string::npos) << again.out;
    EXPECT_NE(again.err.find("[partners] Done: 8 partners in " + data + "/partners, 0 written, 624 kept, "), std::string::npos);
    EXPECT_NE(again.err.find("[raw] Done: 3 kinds (3 up to date) in " + data + "/raw, 0 files looked at, 0 written, "),
              std::string::npos);
    // The screens' pieces and the sprites are up to date: nothing to say.
    EXPECT_EQ(again.err.find("[menus] Done"), std::string::npos);
    EXPECT_EQ(again.err.find("[sprites] Done"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, GameRun, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
