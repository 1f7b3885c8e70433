// A key script's jump from the first menu (warp:, mode:) starts from the
// state the game's own path gives a new game (power-on, the title's new game,
// the naming): the state dump at the end of each run holds the same bag,
// money, cards, decks and partners, nothing the new game gives granted twice.
#include "fixtures/game_disc.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Power-on, a new game and the naming (the name drive keeps the first
// team), into the stage after the naming (785, mode 0x2D8).
const char kGamePath[] =
    "start,wait,skipmovie,waittitle,startuntil,newgame,confirm,wait,wait,namedrive,field,reach:2D8";

class NewGameState : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = discTempDir("new_game_state");
        GameDisc g;
        ok = gameDiscBuild(&g, dir + "/disc", &img, &why);
        for (const std::string& m : g.missing) why += " missing " + m;
        for (const auto& f : g.dataFiles) {
            const fs::path path = fs::path(dir) / "data" / f.first;
            fs::create_directories(path.parent_path());
            std::ofstream(path) << f.second;
        }
    }
    static void TearDownTestSuite() { discRemoveTree(dir); }

    // The "[state] <what>:" line of the run's state dump, empty when the run
    // printed none.
    static std::string stateLine(const ProgramRun& r, const std::string& what) {
        const size_t at = r.out.find("[state] " + what + ":");
        return at == std::string::npos ? "" : r.out.substr(at, r.out.find('\n', at) - at);
    }

    // The script's run in a user folder of its own holding the disc's data
    // folder files; it must reach its mode.
    static ProgramRun run(const std::string& name, const std::string& script, const std::string& reached) {
        const std::string tmp = dir + "/" + name;
        fs::create_directories(tmp + "/user");
        fs::copy(dir + "/data", tmp + "/user/data", fs::copy_options::recursive);
        ProgramRun r = runProgram(tmp, "QZK_ITEM_DUMP=1", {img.cue, "8000", "", "0", script});
        EXPECT_EQ(r.code, 0) << name << "\n" << r.err.substr(0, 4000);
        EXPECT_NE(r.out.find("end: reached mode " + reached + " -> end of run\n"), std::string::npos)
            << name << "\n" << r.out.substr(0, 4000);
        return r;
    }

    static std::string dir, why;
    static DiscImage img;
    static bool ok;
};

std::string NewGameState::dir, NewGameState::why;
DiscImage NewGameState::img;
bool NewGameState::ok;

TEST_F(NewGameState, AJumpStartsWithTheCardsBagMoneyAndPartnersOfTheGamesOwnNewGame) {
    ASSERT_TRUE(ok && why.empty()) << why;
    const ProgramRun path = run("path", kGamePath, "0x2D8");
    // The starter deck once: card 24 three times among its forty cards.
    const std::string cards = stateLine(path, "cards");
    EXPECT_NE(cards.find(" 24=3 "), std::string::npos) << cards;
    const struct {
        const char* name;
        const char* script;
        const char* reached;
    } jumps[] = {
        // The stage after the naming, at the progress the field menu opens at.
        {"to785", "warp:785,4,field,reach:2D8", "0x2D8"},
        // Stage 210 at its row's own progress.
        {"to210", "warp:210,field,reach:200", "0x200"},
        // A mode's jump gives the starter team the same way.
        {"menu", "mode:1000,reach:1000", "0x1000"},
    };
    for (const auto& w : jumps) {
        SCOPED_TRACE(w.name);
        const ProgramRun jumped = run(w.name, w.script, w.reached);
        EXPECT_NE(jumped.out.find(" fired: "), std::string::npos) << jumped.out.substr(0, 4000);
        // The partners' names are left out: the jump's new game is the one
        // made at power-on, before the settings' language is applied, so they
        // are the texts of another language than the naming's run.
        for (const char* what : {"items", "money", "cards", "decks", "stats", "slots"}) {
            EXPECT_NE(stateLine(path, what), "") << what;
            EXPECT_EQ(stateLine(jumped, what), stateLine(path, what)) << what;
        }
    }
}

}  // namespace
