// The card import and the saves' leftovers in the program itself, run
// headless over a fixture disc: an import that could not write every save
// is done again from the card at the next start, and what stands at the
// import note's name or beside a save is said as it truly is.
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/program_run.h"
#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char kSave[] = "BESLES-08417QZVK-EUR";

class CardImportRun : public ::testing::Test {
  protected:
    std::string tmp, user, saves, import, note, noCards;  // a folder whose one card is no card
    DiscImage img;
    void SetUp() override {
        tmp = discTempDir("card_import_run");
        user = tmp + "/user";
        saves = user + "/saves/default";
        import = user + "/import";
        note = saves + "/importing.txt";
        noCards = tmp + "/no-cards";
        for (const std::string& dir : {saves, import, noCards, tmp + "/cards"}) fs::create_directories(dir);
        std::ofstream(noCards + "/blank.mcd") << std::string(131072, '\0');
        std::string err;
        ASSERT_TRUE(discBuild(synthStartDisc(synthTables(5)), tmp + "/disc", &img, &err)) << err;
    }
    void TearDown() override { discRemoveTree(tmp); }

    // A card whose save's slots 0 and 2 are good, slot 1 failing its checksum.
    void makeCard(const std::string& card) {
        ASSERT_EQ(0, system(("/usr/bin/python3 " QZK_SOURCE_DIR "/tests/fixtures/memcard/make_card.py '" + card +
                             "' raw 1")
                                .c_str()));
    }
    std::string slot(int k, const char* suffix = "") const {
        return saves + "/slot" + std::to_string(k) + ".qzksave" + suffix;
    }
    // A start that opens the System tab of the options screen and presses
    // its card import twice: the saves are looked at then, and what an
    // earlier run left is finished first. With `card`, that card is the
    // first start's own import, and the press finds only one that is no
    // card, and changes nothing.
    ProgramRun start(const std::string& card, const std::string& before = "", const std::string& shot = "") {
        const std::string env = card.empty() ? "" : "QZK_MEMCARD='" + card + "' QZK_IMPORT_DIR='" + noCards + "'";
        return runProgram(tmp, "QZK_OPTIONS_SCRIPT='c,c' " + env, {img.cue, "600", shot, "0", "mode:A00,options:6.4"},
                          before);
    }
};

// An import whose write of a save fails (the system refuses its rename, or a
// folder stands at its temporary name) is not recorded as done: the note
// stays, no marker says it was imported, the log says which file and why and
// that the import is not whole, and the card screen tells the player. The
// next start imports the card again, whole; the start after it has nothing
// to finish and says nothing of the import.
TEST_F(CardImportRun, AnImportThatCannotWriteEverySaveIsDoneAgainAtTheNextStart) {
    const std::string tmp2 = slot(2, ".tmp");
    const struct Fault {
        const char* what;
        bool strace;  // the rename of slot 2's copy refused, else a folder at its name
        const char* said;
    } faults[] = {
        {"a rename the system refuses", true, "cannot move @ to <2>: No space left on device\n"},
        {"a folder at the temporary name", false, "cannot write @: Is a directory\n"},
    };
    for (const bool player : {false, true}) {
        // The player's card is in the import folder; the first start's is named.
        const std::string card = player ? import + "/card.mcd" : tmp + "/cards/card.mcd",
                          marker = fs::path(card).parent_path().string() + "/imported.txt";
        ASSERT_NO_FATAL_FAILURE(makeCard(card));
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(player ? "the player's import: " : "the first start's import: ") + f.what);
            fs::remove_all(saves);
            fs::create_directories(saves);
            fs::remove(marker);
            if (player) {
                // An earlier import keeps the first start's own import from running.
                std::ofstream(marker) << "source=" << card << "\nresult=imported\nslots=0\n";
            }
            std::string before;
            if (f.strace) {
                before = "strace -f -qq -o " + tmp + "/calls -P " + tmp2 +
                         " -e trace=rename -e inject=rename:error=ENOSPC env ASAN_OPTIONS=detect_leaks=0 ";
            } else {
                fs::create_directories(tmp2);
            }
            ProgramRun r = start(player ? "" : card, before, tmp + "/shot.png");
            ASSERT_EQ(r.code, 0) << r.out << r.err;
            if (f.strace) {
                ASSERT_NE(fileText(tmp + "/calls").find("(INJECTED)"), std::string::npos) << "strace gave no record";
            } else {
                fs::remove(tmp2);
            }
            std::string said = std::string("[saves] ") + f.said;
            for (size_t at; (at = said.find('@')) != std::string::npos;) said.replace(at, 1, tmp2);
            for (size_t at; (at = said.find("<2>")) != std::string::npos;) said.replace(at, 3, slot(2));
            EXPECT_EQ(timesIn(r.err, said), 1u) << r.err;
            EXPECT_EQ(timesIn(r.err, "[saves] " + card + " (" + kSave + ") is not wholly imported into " + saves +
                                         ": 1 of its 3 file(s) could not be written; the next start imports it again "
                                         "from the card\n"),
                      1u)
                << r.err;
            EXPECT_EQ(r.err.find("imported 1 slot(s)"), std::string::npos) << r.err;
            EXPECT_EQ(timesIn(r.err, "[saves] player import: Could not write every save of card.mcd; see the log\n"),
                      player ? 1u : 0u)
                << r.err;
            EXPECT_TRUE(fs::exists(slot(0))) << "what was written is kept";
            EXPECT_FALSE(fs::exists(slot(2)));
            EXPECT_TRUE(fs::exists(note));
            EXPECT_EQ(fileText(marker), player ? "source=" + card + "\nresult=imported\nslots=0\n" : "");

            r = start(card);
            ASSERT_EQ(r.code, 0) << r.out << r.err;
            EXPECT_EQ(timesIn(r.err, "[saves] the import of " + card + " was cut off before its end; it is done again "
                                     "from the card\n"),
                      1u)
                << r.err;
            EXPECT_EQ(timesIn(r.err, "[saves] imported 2 slot(s) from " + card + " (" + kSave + ") into " + saves),
                      1u)
                << r.err;
            EXPECT_TRUE(fs::exists(slot(0)));
            EXPECT_TRUE(fs::exists(slot(2)));
            EXPECT_FALSE(fs::exists(note));
            EXPECT_EQ(fileText(marker), "source=" + card + "\nresult=imported\nslots=2\n");

            r = start(card);
            ASSERT_EQ(r.code, 0) << r.out << r.err;
            for (const char* said : {"cut off", "imported", "not wholly"})
                EXPECT_EQ(r.err.find(said), std::string::npos) << said << "\n" << r.err;
        }
    }
}

// A named pipe at the import note's name is no note this program wrote: the
// start says so once, with what it is, and waits on nothing; the player's
// import, which cannot write its note there, is refused on the card screen
// before any save changes. The pipe stays.
TEST_F(CardImportRun, APipeAtTheNotesNameIsSaidOnceAndNoImportBegins) {
    const std::string card = import + "/card.mcd";
    ASSERT_NO_FATAL_FAILURE(makeCard(card));
    std::ofstream(slot(0)) << "mine";
    ASSERT_EQ(0, mkfifo(note.c_str(), 0644));
    const ProgramRun r = start("", "", tmp + "/shot.png");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string pipe = ": Is a named pipe, not a file";
    EXPECT_EQ(timesIn(r.err, "[saves] " + note + pipe +
                                 "; it is not the note of an import this program began, and is left as it is\n"),
              1u)
        << r.err;
    EXPECT_EQ(timesIn(r.err, "[saves] cannot write " + note + pipe + "\n"), 1u) << r.err;
    EXPECT_EQ(timesIn(r.err, "[saves] import of " + card + " refused: Could not write the saves; see the log\n"), 1u)
        << r.err;
    EXPECT_EQ(timesIn(r.err, note), 2u) << r.err;
    EXPECT_EQ(r.err.find("Invalid argument"), std::string::npos) << r.err;
    EXPECT_EQ(fileText(slot(0)), "mine");
    EXPECT_FALSE(fs::exists(slot(2)));
    struct stat st;
    EXPECT_TRUE(lstat(note.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "the pipe stays";
}

// A copy that a cut-off save left, not whole, is removed at the start: beside
// the save it would have replaced, that save is said as before the write;
// with no save there (the slot's first save), that there is none.
TEST_F(CardImportRun, ACutOffCopyIsSaidTrulyWithAndWithoutItsSave) {
    std::ofstream(slot(0)) << "mine";
    std::ofstream(slot(0, ".tmp")) << "cut";
    std::ofstream(slot(1, ".tmp")) << "cut";
    const ProgramRun r = start(noCards + "/none.mcd");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string removed = "[saves] removed @, left unfinished by a write that a kill or a crash cut off; it "
                                "is not whole (";
    for (int k : {0, 1}) {
        std::string line = removed;
        line.replace(line.find('@'), 1, slot(k, ".tmp"));
        const size_t at = r.err.find(line);
        ASSERT_NE(at, std::string::npos) << r.err;
        const std::string rest = r.err.substr(at, r.err.find('\n', at) + 1 - at);
        EXPECT_EQ(rest.substr(rest.find("), ")), k == 0 ? "), and " + slot(0) + " is as before that write\n"
                                                         : "), and there is no " + slot(1) + ", as before that write\n")
            << rest;
        EXPECT_FALSE(fs::exists(slot(k, ".tmp")));
    }
    EXPECT_EQ(fileText(slot(0)), "mine");
    EXPECT_FALSE(fs::exists(slot(1)));
}

}  // namespace
