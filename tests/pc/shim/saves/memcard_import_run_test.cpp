// The card import and the saves' leftovers in the program itself, run
// headless over a fixture disc: an import that could not write every save
// is done again from the card at the next start, and what stands at the
// import note's name or beside a save is said as it truly is. Over the
// whole-game disc, where the player saves at the memory-card screen, an
// import that a failed write or a kill left unfinished meets what the
// player did in between: a save made since the import began is never
// written over or removed, a card replaced or removed since gives nothing
// of another card, and each is said once. A save over a file the system
// will not let be read, or be kept as its .bak, replaces nothing.
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/game_disc.h"
#include "fixtures/program_run.h"
#include "pc/save_file.h"
#include "qzk_test_paths.h"
#include "shared/le_bytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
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
            EXPECT_EQ(timesIn(r.err, "[saves] player import: Could not write every save of card.mcd; there were no "
                                     "saves before it\n"),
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
// before any save changes; the first start's import, with no saves, says
// once that it imports nothing this run. The pipe stays, as said.
TEST_F(CardImportRun, APipeAtTheNotesNameIsSaidOnceAndNoImportBegins) {
    const std::string card = import + "/card.mcd";
    ASSERT_NO_FATAL_FAILURE(makeCard(card));
    for (const bool player : {true, false}) {
        SCOPED_TRACE(player ? "the player's import" : "the first start's import");
        fs::remove_all(saves);
        fs::create_directories(saves);
        if (player) std::ofstream(slot(0)) << "mine";
        ASSERT_EQ(0, mkfifo(note.c_str(), 0644));
        const ProgramRun r = start(player ? "" : card, "", tmp + "/shot.png");
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const std::string pipe = ": Is a named pipe, not a file";
        EXPECT_EQ(timesIn(r.err, "[saves] " + note + pipe +
                                     "; it is not the note of an import this program began, and is left as it is\n"),
                  1u)
            << r.err;
        EXPECT_EQ(timesIn(r.err, "[saves] cannot write " + note + pipe + "\n"), player ? 0u : 1u) << r.err;
        EXPECT_EQ(timesIn(r.err, player ? "[saves] import of " + card + " refused: Could not write " + note + pipe +
                                              "; nothing changed\n"
                                        : "[saves] " + card +
                                              " is not imported this run: the note of its import cannot be written\n"),
                  1u)
            << r.err;
        EXPECT_EQ(timesIn(r.err, note), 2u) << r.err;
        EXPECT_EQ(r.err.find("Invalid argument"), std::string::npos) << r.err;
        EXPECT_EQ(fileText(slot(0)), player ? "mine" : "");
        EXPECT_FALSE(fs::exists(slot(2)));
        struct stat st;
        EXPECT_TRUE(lstat(note.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "the pipe stays";
    }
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

// A slot's save file as the program writes it, its game block filled with
// `tag`: the META section names `slot`; of the container's `format` (3: of
// a newer version of the program).
std::string slotSave(int slot, char tag, uint32_t format = 1) {
    uint8_t meta[12], info[256] = {};
    leSet32(meta, uint32_t(slot));
    leSet32(meta + 4, 1);
    leSet32(meta + 8, 9924);
    const std::string game(9924, tag);
    SaveFile f = {};
    f.formatVersion = format;
    saveFileAdd(&f, "META", meta, sizeof meta);
    saveFileAdd(&f, "GAME", game.data(), uint32_t(game.size()));
    saveFileAdd(&f, "INFO", info, sizeof info);
    std::string bytes(saveFileEncode(&f, nullptr, 0), '\0');
    saveFileEncode(&f, reinterpret_cast<uint8_t*>(&bytes[0]), bytes.size());
    return bytes;
}

// What a save that a kill cut off left beside each slot, met by a start of
// the program, over a table of states: the save whole (A), cut short or
// missing, against its copy whole (B), cut short, the same as the save,
// holding the next slot's save or a save of a newer version of the program
// (which this one cannot read), dated before or after the save (a year
// before: the clock set back since), with and without a .bak (Z). Each row
// states what the save, its .bak and the copy kept beside it hold after:
// no whole save is lost, a whole copy takes the place of a save that is not
// whole whatever its date, and two whole saves that differ, where the copy
// is dated before the save, are both kept. The start names each copy once.
TEST_F(CardImportRun, ACopyLeftBesideASlotIsDecidedByWhatTheFilesHold) {
    const long kYear = 365L * 24 * 3600;
    const struct Row {
        const char* what;
        char save;     // 'A' whole, 'c' cut short, 'n' a save of a newer version of the program, 0 none
        char copy;     // 'B' whole, 'c' cut short, 'A' the same as the save, 'o' the next slot's save,
                       // 'n' a save of a newer version of the program
        long later;    // seconds the copy is dated after the save
        char bak;      // 'Z' or 0
        const char* after;  // the save, its .bak and "<save>.kept": a tag, "cut" or "-"
        const char* said;   // in the one line naming the copy; @ for the save
    } rows[] = {
        {"a whole copy newer than the save", 'A', 'B', 10, 0, "B|A|-", "is now"},
        {"a whole copy newer than the save, with a .bak", 'A', 'B', 10, 'Z', "B|A|-", "is now"},
        {"a whole copy older than the save", 'A', 'B', -10, 0, "A|-|B", "is kept as"},
        {"a whole copy older than the save, with a .bak", 'A', 'B', -10, 'Z', "A|Z|B", "is kept as"},
        {"a save dated a year ahead (the clock set back)", 'A', 'B', -kYear, 0, "A|-|B", "is kept as"},
        {"a whole copy older than a save cut short", 'c', 'B', -10, 0, "B|-|-", "is now"},
        {"a whole copy older than a save cut short, with a .bak", 'c', 'B', -10, 'Z', "B|Z|-", "is now"},
        {"a whole copy and no save, with a .bak", 0, 'B', 0, 'Z', "B|Z|-", "is now"},
        {"a whole copy and no save", 0, 'B', 0, 0, "B|-|-", "is now"},
        {"a copy cut short beside a whole save", 'A', 'c', 10, 0, "A|-|-", "it is not whole (cut short)"},
        {"a copy cut short beside a save cut short, with a .bak", 'c', 'c', 10, 'Z', "cut|Z|-",
         "it is not whole (cut short)"},
        {"a copy cut short and no save", 0, 'c', 0, 0, "-|-|-", "it is not whole (cut short)"},
        {"the next slot's save as the copy", 'A', 'o', 10, 0, "A|-|o", "is kept as @.kept beside @: it holds"},
        {"the next slot's save as the copy, and no save", 0, 'o', 0, 0, "-|-|o",
         "is kept as @.kept, and there is no @: it holds"},
        {"a copy the same as the save, older", 'A', 'A', -10, 0, "A|-|-", "it is the same as"},
        {"a newer version's save as the copy", 'A', 'n', 10, 0, "A|-|n", "is kept as @.kept beside @: this version"},
        {"a newer version's save as the copy, beside a save cut short", 'c', 'n', 10, 'Z', "cut|Z|n",
         "is kept as @.kept beside @: this version"},
        {"a newer version's save as the copy, and no save", 0, 'n', 0, 0, "-|-|n",
         "is kept as @.kept, and there is no @: this version"},
        {"a whole copy newer than a newer version's save", 'n', 'B', 10, 0, "B|-|n", "is now"},
        {"a whole copy newer than a newer version's save, with a .bak", 'n', 'B', 10, 'Z', "B|Z|n", "is now"},
        {"a whole copy older than a newer version's save", 'n', 'B', -10, 0, "n|-|B",
         "is kept as @.kept beside @: both are whole and differ"},
        {"a whole copy older than a newer version's save, with a .bak", 'n', 'B', -10, 'Z', "n|Z|B",
         "is kept as @.kept beside @: both are whole and differ"},
        {"a copy cut short beside a newer version's save", 'n', 'c', 10, 0, "n|-|-", "it is not whole (cut short)"},
        {"a newer version's save as the copy and as the save", 'n', 'n', 10, 0, "n|-|n",
         "is kept as @.kept beside @: this version"},
    };
    const size_t kSlots = 3;
    for (size_t first = 0; first < sizeof rows / sizeof rows[0]; first += kSlots) {
        fs::remove_all(saves);
        fs::create_directories(saves);
        const time_t now = time(nullptr);
        auto tagged = [](int k, char tag) {
            return tag == 'o' ? slotSave((k + 1) % 3, 'o') : tag == 'n' ? slotSave(k, 'n', 3) : slotSave(k, tag);
        };
        auto dated = [](const std::string& path, time_t when) {
            const timespec both[2] = {{when, 0}, {when, 0}};
            return utimensat(AT_FDCWD, path.c_str(), both, 0) == 0;
        };
        for (size_t k = 0; k < kSlots; k++) {
            const Row& row = rows[first + k];
            const int slotNo = int(k);
            const time_t saved = now - 100 - (row.later < -1000 ? row.later : 0);
            if (row.save) {
                std::string bytes = tagged(slotNo, row.save == 'c' ? 'A' : row.save);
                if (row.save == 'c') bytes.resize(bytes.size() / 2);
                std::ofstream(slot(slotNo), std::ios::binary) << bytes;
                ASSERT_TRUE(dated(slot(slotNo), saved));
            }
            if (row.bak) std::ofstream(slot(slotNo, ".bak"), std::ios::binary) << tagged(slotNo, row.bak);
            std::string copy = tagged(slotNo, row.copy == 'c' ? 'B' : row.copy);
            if (row.copy == 'c') copy.resize(copy.size() - 1);
            std::ofstream(slot(slotNo, ".tmp"), std::ios::binary) << copy;
            ASSERT_TRUE(dated(slot(slotNo, ".tmp"), saved + row.later));
        }
        const ProgramRun r = start(noCards + "/none.mcd");
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        for (size_t k = 0; k < kSlots; k++) {
            const Row& row = rows[first + k];
            SCOPED_TRACE(row.what);
            const int slotNo = int(k);
            auto held = [&](const std::string& path) -> std::string {
                if (!fs::exists(path)) return "-";
                const std::string bytes = fileText(path);
                for (const char tag : {'A', 'B', 'Z'})
                    if (bytes == slotSave(slotNo, tag)) return std::string(1, tag);
                if (bytes == slotSave((slotNo + 1) % 3, 'o')) return "o";
                if (bytes == slotSave(slotNo, 'n', 3)) return "n";
                return bytes.size() < slotSave(slotNo, 'A').size() ? "cut" : "other bytes";
            };
            EXPECT_EQ(held(slot(slotNo)) + "|" + held(slot(slotNo, ".bak")) + "|" + held(slot(slotNo, ".kept")),
                      row.after);
            EXPECT_FALSE(fs::exists(slot(slotNo, ".tmp")));
            EXPECT_EQ(timesIn(r.err, slot(slotNo, ".tmp")), 1u) << r.err;
            // A newer version's save the copy takes the place of is kept aside, said once.
            const size_t keptSave = row.save == 'n' && row.after[0] != 'n';
            EXPECT_EQ(timesIn(r.err, slot(slotNo) + " holds a save of a newer version of the program: it is kept as " +
                                     slot(slotNo, ".kept") + "\n"),
                      keptSave)
                << r.err;

            const size_t at = r.err.find(slot(slotNo, ".tmp"));
            const size_t from = r.err.rfind('\n', at) + 1;
            const std::string line = r.err.substr(from, r.err.find('\n', at) - from);
            std::string said = row.said;
            for (size_t at; (at = said.find('@')) != std::string::npos;) said.replace(at, 1, slot(slotNo));
            EXPECT_NE(line.find(said), std::string::npos) << line;
        }
    }
}

// The player's import killed mid-way (at the rename of slot 2's copy, or at
// the removal of slot 1, which the card does not fill): the next start
// finishes it, emptying slot 1, and says once that it did and where the
// saves from before the import are; the backup holds slot 1's save.
TEST_F(CardImportRun, AnImportKilledMidWayTellsAtTheNextStartWhatItEmptiesAndWhereTheOldSavesAre) {
    const std::string card = import + "/card.mcd";
    ASSERT_NO_FATAL_FAILURE(makeCard(card));
    const struct Kill {
        const char* what;
        std::string at;
        const char* calls;
    } kills[] = {
        {"killed at the rename of slot 2's copy", slot(2, ".tmp"), "rename"},
        {"killed at the removal of slot 1", slot(1), "unlink,unlinkat"},
    };
    for (const Kill& k : kills) {
        SCOPED_TRACE(k.what);
        fs::remove_all(user + "/saves");
        fs::create_directories(saves);
        // An earlier import keeps the first start's own import from running.
        std::ofstream(import + "/imported.txt") << "source=" << card << "\nresult=imported\nslots=0\n";
        for (int s : {0, 1}) std::ofstream(slot(s), std::ios::binary) << slotSave(s, 'A');
        const std::string calls = k.calls;
        ProgramRun r = start("", "strace -f -qq -o " + tmp + "/calls -P " + k.at + " -e trace=" + calls +
                                     " -e inject=" + calls + ":signal=KILL:when=1 env ASAN_OPTIONS=detect_leaks=0 ");
        ASSERT_NE(r.code, 0) << r.err;
        ASSERT_NE(fileText(tmp + "/calls").find("killed by SIGKILL"), std::string::npos) << fileText(tmp + "/calls");
        ASSERT_TRUE(fs::exists(note)) << r.err;
        ASSERT_TRUE(fs::exists(slot(1))) << r.err;
        std::vector<std::string> backups;
        for (const auto& e : fs::directory_iterator(saves + "/backup")) backups.push_back(e.path().filename());
        ASSERT_EQ(backups.size(), 1u);
        r = start(noCards + "/none.mcd");
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_FALSE(fs::exists(slot(1))) << r.err;
        EXPECT_FALSE(fs::exists(note)) << r.err;
        EXPECT_TRUE(fileText(saves + "/backup/" + backups[0] + "/slot1.qzksave") == slotSave(1, 'A'));
        EXPECT_EQ(timesIn(r.err, "[saves] the import of " + card + ", done again, empties " + slot(1) +
                                     ", as the card has no save for it; the saves from before the import are in "
                                     "saves/default/backup/" + backups[0] + "\n"),
                  1u)
            << r.err;
    }
}

// A whole copy of the card file that a kill kept from its place is named as
// what it is, not as a save, when it takes the card file's place.
TEST_F(CardImportRun, AWholeCopyOfTheCardFileIsNamedAsWhatItIs) {
    const std::string card = tmp + "/cards/card.mcd", file = saves + "/card.qzkcard";
    ASSERT_NO_FATAL_FAILURE(makeCard(card));
    ProgramRun r = start(card);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string bytes = fileText(file);
    ASSERT_FALSE(bytes.empty()) << r.err;
    fs::rename(file, file + ".tmp");
    r = start(card);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(timesIn(r.err, "[saves] " + file + ".tmp, a whole copy of the card file that a kill or a crash kept "
                             "from its place, is now " + file + "\n"),
              1u)
        << r.err;
    EXPECT_TRUE(fileText(file) == bytes);
    EXPECT_EQ(r.err.find("a whole save"), std::string::npos) << r.err;
}

// What a slot's file holds, read as it is (never its .bak): the name in
// its game block and its sequence ("EUR2/4" for a card's slot 2 as an
// import writes it), "-" when there is none, "?" when it is no whole save.
std::string slotHolds(const std::string& path) {
    if (!fs::exists(path)) return "-";
    const std::string bytes = fileText(path);
    SaveFile f;
    if (saveFileDecode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &f) != SAVE_OK) return "?";
    const SaveSection* game = saveFileFind(&f, "GAME");
    const SaveSection* meta = saveFileFind(&f, "META");
    if (!game || game->size < 96 || !meta || meta->size < 8) return "?";
    const std::string name(reinterpret_cast<const char*>(game->data) + 84, 4);
    return (name.compare(0, 3, "EUR") == 0 ? name : std::string("player's")) + "/" + std::to_string(meta->data[4]);
}

// The memory card opened to save, as a save point's talk opens it: the
// port, then the first slot saved. Over a card file the screen asks to
// overwrite a slot that holds a save; a card with no file creates it first.
const char kSaveNew[] = "mode:C00,-1,still,cross,still,cross,still,cross,still:200,cross,still,triangle,still,triangle,wait";
// Over a card file: the port, the slot the cursor is on (the last saved,
// slot 2), yes over a save there.
const char kSaveOver[] = "mode:C00,-1,still,cross,still,cross,still:300,cross,still,triangle,still,triangle,wait";
// The same a slot to the left (slot 1, empty).
const char kSaveSecond[] =
    "mode:C00,-1,still,cross,still:60,left,still:60,cross,still:300,cross,still,triangle,still,triangle,wait";
// The memory card opened to load, the port chosen and left: the saves are
// looked at, and what an earlier run left is finished first.
const char kLookAtSaves[] = "mode:C00,still,cross,still:100,triangle,still,triangle,wait";

class CardImportResumeRun : public ::testing::Test {
  protected:
    // The disc, and a user folder whose first start has made the data
    // folder and the cache: each test's user folder links their files.
    static void SetUpTestSuite() {
        gameDiscOnce(&disc, "card_import_resume_run");
        if (!disc.ok) return;
        gameDiscWriteData(disc.files, disc.dir + "/prepared/user/data");
        const ProgramRun first = runProgram(disc.dir + "/prepared", "", {disc.img.cue, "1", "", "0"});
        if (first.code != 0) disc.why = "the first start failed: " + first.err.substr(0, 2000);
        disc.ok = first.code == 0;
    }
    static void TearDownTestSuite() { discRemoveTree(disc.dir); }
    static GameDiscOnce disc;

    std::string tmp, user, saves, import, card, note, marker;
    void SetUp() override {
        ASSERT_TRUE(disc.ok) << disc.why;
        tmp = disc.dir + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        user = tmp + "/user";
        saves = user + "/saves/default";
        import = user + "/import";
        card = import + "/card.mcd";
        note = saves + "/importing.txt";
        marker = import + "/imported.txt";
        fs::remove_all(tmp);
        fs::create_directories(import);
        for (const char* part : {"/data", "/cache"})
            fs::copy(disc.dir + "/prepared/user" + part, user + part,
                     fs::copy_options::recursive | fs::copy_options::create_hard_links);
        fs::copy_file(disc.dir + "/prepared/user/settings.ini", user + "/settings.ini");
    }
    void TearDown() override { discRemoveTree(tmp); }

    // The card of the import: slots 0 and 2 of its save good, slot 1 failing
    // its checksum; the other card's slots 0 and 2 hold other bytes (their checksums
    // stored with more bits set, still good).
    static void makeCard(const std::string& path, bool other) {
        ASSERT_EQ(0, system(("/usr/bin/python3 " QZK_SOURCE_DIR "/tests/fixtures/memcard/make_card.py '" + path +
                             "' raw " + (other ? "0:wide,1,2:wide" : "1"))
                                .c_str()));
    }
    std::string file(const std::string& name) const { return saves + "/" + name; }
    // The program for `frames` frames with the pad script `keys`, under
    // `before` (strace), and the options screen's script.
    ProgramRun run(const std::string& keys, const std::string& before = "", const std::string& options = "",
                   const char* frames = "3000", const std::string& shot = "") {
        const std::string env = options.empty() ? "" : "QZK_OPTIONS_SCRIPT='" + options + "'";
        return runProgram(tmp, env, {disc.img.cue, frames, shot, "0", keys}, before);
    }
    // strace's words that fail the first opening of the saves folder's file
    // `name` for writing with a disk full.
    std::string fullAt(const std::string& name) const {
        return "strace -f -qq -o " + tmp + "/calls -P " + file(name) +
               " -e trace=openat -e inject=openat:error=ENOSPC:when=1 env ASAN_OPTIONS=detect_leaks=0 ";
    }
};

GameDiscOnce CardImportResumeRun::disc;

// The leftmost and rightmost columns of the capture `png` with the font's
// ink (255,214,0) in rows y0 to y1 (not included), read by Pillow; -1 -1
// without ink or without a capture.
std::pair<int, int> inkSpan(const std::string& png, int y0, int y1) {
    const std::string out = png + ".ink";
    const std::string cmd = "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1])"
                            ".convert('RGB'); xs = [x for y in range(" + std::to_string(y0) + ", " +
                            std::to_string(y1) + ") for x in range(im.size[0]) if im.getpixel((x, y)) == "
                            "(255, 214, 0)]; print(min(xs), max(xs)) if xs else print(-1, -1)\" '" + png + "' > '" +
                            out + "'";
    std::pair<int, int> span = {-1, -1};
    if (system(cmd.c_str()) == 0 && sscanf(fileText(out).c_str(), "%d %d", &span.first, &span.second) != 2)
        span = {-1, -1};
    return span;
}

// Whether the font's ink in rows y0 to y1 (not included) of the capture
// `png`, right of column x0, reads as `text`. The fixture's font has no
// letters to read, but its glyphs are as wide as their characters: the ink
// is told apart into words by the space's gap, and holds as many words as
// `text`, each of two words whose lengths differ by 3 or more the wider.
bool inkSays(const std::string& png, int y0, int y1, int x0, const std::string& text) {
    const std::string out = png + ".words";
    const std::string cmd = "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1])"
                            ".convert('RGB'); ink = [any(im.getpixel((x, y)) == (255, 214, 0) for y in range(" +
                            std::to_string(y0) + ", " + std::to_string(y1) + ")) for x in range(" +
                            std::to_string(x0) + ", im.size[0])]; words = []; gap = 9\n"
                            "for x, i in enumerate(ink):\n"
                            "    if i and gap >= 3: words.append([x, x])\n"
                            "    if i: words[-1][1] = x\n"
                            "    gap = 0 if i else gap + 1\n"
                            "print(' '.join(str(b - a + 1) for a, b in words))\" '" + png + "' > '" + out + "'";
    if (system(cmd.c_str()) != 0) return false;
    std::vector<int> widths, lengths;
    std::istringstream inks(fileText(out)), words(text);
    for (int w; inks >> w;) widths.push_back(w);
    for (std::string w; words >> w;) lengths.push_back(int(w.size()));
    if (widths.size() != lengths.size()) return false;
    for (size_t i = 0; i < widths.size(); i++)
        for (size_t j = 0; j < widths.size(); j++)
            if (lengths[i] >= lengths[j] + 3 && widths[i] <= widths[j]) return false;
    return true;
}

// The files of the saves folder, each name with its bytes.
std::vector<std::pair<std::string, std::string>> folderFiles(const std::string& dir) {
    std::vector<std::pair<std::string, std::string>> files;
    if (fs::exists(dir))
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) files.push_back({e.path().filename().string(), fileText(e.path().string())});
    std::sort(files.begin(), files.end());
    return files;
}

// The bytes of `name` among files, "" when it is not there.
std::string bytesIn(const std::vector<std::pair<std::string, std::string>>& files, const std::string& name) {
    for (const auto& f : files)
        if (f.first == name) return f.second;
    return "";
}

void putFiles(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& files) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& f : files) std::ofstream(dir + "/" + f.first, std::ios::binary) << f.second;
}

enum CardFate { CARD_LEFT, CARD_REPLACED, CARD_REMOVED };
const char* const kFates[] = {"the card left", "the card replaced", "the card removed"};

// The first start's import meets a full disk at one of its files, and the
// player saves at the memory-card screen in that run, over a slot the
// import wrote or into one it could not. The next start finds the card
// left, replaced by another or removed. Each row states what must survive:
// the player's save, byte for byte, with the .bak it made, and the card
// file as it was; with the card left, only a slot still as the import left
// it (missing) is filled from the card, and the save made since is said
// once as kept; a card replaced or removed gives nothing, and says so.
TEST_F(CardImportResumeRun, AResumedImportNeverWritesOverASaveMadeSince) {
    const struct Row {
        const char* fault;   // the file whose first opening meets a full disk
        const char* keys;    // the player's save
        int mine;            // the slot the player saves
        const char* filled;  // what the import done again writes with the card left: slot 0, 1 and 2
    } rows[] = {
        {"card.qzkcard.tmp", kSaveNew, 0, "player's/5|-|EUR2/4"},
        {"slot0.qzksave.tmp", kSaveOver, 2, "EUR0/1|-|player's/5"},
        {"slot2.qzksave.tmp", kSaveOver, 2, "EUR0/1|-|player's/2"},
    };
    for (const Row& row : rows) {
        fs::remove_all(user + "/saves");
        fs::remove(marker);
        ASSERT_NO_FATAL_FAILURE(makeCard(card, false));
        ProgramRun r = run(row.keys, fullAt(row.fault));
        ASSERT_EQ(r.code, 0) << r.err;
        ASSERT_NE(fileText(tmp + "/calls").find("(INJECTED)"), std::string::npos) << "strace gave no record";
        ASSERT_TRUE(fs::exists(note)) << r.err;
        const std::string mine = file("slot" + std::to_string(row.mine) + ".qzksave");
        ASSERT_EQ(slotHolds(mine).substr(0, 8), "player's") << r.err;
        const auto after = folderFiles(saves);
        for (const CardFate fate : {CARD_LEFT, CARD_REPLACED, CARD_REMOVED}) {
            SCOPED_TRACE(std::string(row.fault) + " full, then a save, then " + kFates[fate]);
            putFiles(saves, after);
            fs::remove(marker);
            fs::remove(card);
            if (fate != CARD_REMOVED) {
                ASSERT_NO_FATAL_FAILURE(makeCard(card, fate == CARD_REPLACED));
            }
            r = run(kLookAtSaves);
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_FALSE(fs::exists(note)) << r.err;
            auto now = folderFiles(saves);
            auto was = after;
            for (auto* files : {&now, &was})
                files->erase(std::remove_if(files->begin(), files->end(),
                                            [](const auto& f) { return f.first == "importing.txt" || f.first == "view"; }),
                             files->end());
            if (fate != CARD_LEFT) {
                EXPECT_TRUE(now == was) << "every file as the player left it\n" << r.err;
                EXPECT_EQ(timesIn(r.err, fate == CARD_REPLACED
                                             ? "[saves] the import of " + card +
                                                   " was cut off before its end, and the card there now is not the "
                                                   "one it began with (it was replaced since): nothing of it is "
                                                   "imported, and the saves the cut-off import wrote are kept\n"
                                             : card + " cannot be imported again (card file not found)"),
                          1u)
                    << r.err;
                EXPECT_EQ(r.err.find("imported 1 slot"), std::string::npos) << r.err;
                continue;
            }
            EXPECT_EQ(slotHolds(file("slot0.qzksave")) + "|" + slotHolds(file("slot1.qzksave")) + "|" +
                          slotHolds(file("slot2.qzksave")),
                      row.filled)
                << r.err;
            // The player's save, the card file and every .bak as the player left them.
            for (const std::string& kept : {"slot" + std::to_string(row.mine) + ".qzksave", std::string("card.qzkcard"),
                                           std::string("card.qzkcard.bak"), std::string("slot0.qzksave.bak"),
                                           std::string("slot2.qzksave.bak")})
                EXPECT_TRUE(fileText(file(kept)) == bytesIn(after, kept)) << kept;
            EXPECT_EQ(timesIn(r.err, "[saves] " + mine + " changed after the import of " + card +
                                         " began (a save made since): it is kept, and the card's slot " +
                                         std::to_string(row.mine) + " is not written over it\n"),
                      1u)
                << r.err;
            EXPECT_EQ(timesIn(r.err, "changed after the import"), std::string(row.fault) == "card.qzkcard.tmp" ? 2u : 1u)
                << r.err;
            r = run(kLookAtSaves);
            ASSERT_EQ(r.code, 0) << r.err;
            for (const char* said : {"cut off", "imported", "changed after"})
                EXPECT_EQ(r.err.find(said), std::string::npos) << said << "\n" << r.err;
        }
    }
}

// The player's import from the options screen, over the player's own
// saves, meets a full disk at slot 2; the start after it does it again and
// meets a full disk there again, and the player saves in the slot the
// import emptied (the card has no save for it). The next start, the card
// left, replaced or removed, keeps that save and says so once; with the
// card left it writes slot 2 from the card.
TEST_F(CardImportResumeRun, AResumedImportNeverRemovesASaveMadeSince) {
    fs::create_directories(saves);
    std::ofstream(file("slot0.qzksave"), std::ios::binary) << slotSave(0, 'P');
    std::ofstream(file("slot1.qzksave"), std::ios::binary) << slotSave(1, 'P');
    // An earlier import keeps the first start's own import from running.
    std::ofstream(marker) << "source=" << card << "\nresult=imported\nslots=0\n";
    ASSERT_NO_FATAL_FAILURE(makeCard(card, false));
    ProgramRun r = run("mode:A00,options:6.4", fullAt("slot2.qzksave.tmp"), "c,c");
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(timesIn(r.err, "[saves] player import: Could not write every save of card.mcd; the saves before it "
                             "are in saves/default/backup/"),
              1u)
        << r.err;
    ASSERT_FALSE(fs::exists(file("slot1.qzksave"))) << "the import empties the slot the card does not fill";
    r = run(kSaveSecond, fullAt("slot2.qzksave.tmp"));
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(timesIn(r.err, "1 of its 1 file(s) could not be written"), 1u) << r.err;
    ASSERT_TRUE(fs::exists(note)) << r.err;
    const std::string mine = fileText(file("slot1.qzksave"));
    ASSERT_EQ(slotHolds(file("slot1.qzksave")).substr(0, 8), "player's") << r.err;
    const auto after = folderFiles(saves);
    for (const CardFate fate : {CARD_LEFT, CARD_REPLACED, CARD_REMOVED}) {
        SCOPED_TRACE(kFates[fate]);
        putFiles(saves, after);
        std::ofstream(marker) << "source=" << card << "\nresult=imported\nslots=0\n";
        fs::remove(card);
        if (fate != CARD_REMOVED) {
                ASSERT_NO_FATAL_FAILURE(makeCard(card, fate == CARD_REPLACED));
            }
        r = run(kLookAtSaves);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(fileText(file("slot1.qzksave")), mine) << r.err;
        EXPECT_EQ(slotHolds(file("slot0.qzksave")) + "|" + slotHolds(file("slot2.qzksave")),
                  fate == CARD_LEFT ? "EUR0/1|EUR2/4" : "EUR0/1|-")
            << r.err;
        EXPECT_EQ(slotHolds(file("slot0.qzksave.bak")), "player's/1") << "the player's save before the import";
        EXPECT_EQ(timesIn(r.err, "[saves] " + file("slot1.qzksave") + " changed after the import of " + card +
                                     " began (a save made since): it is kept, and the card has no save for it to be "
                                     "emptied for\n"),
                  fate == CARD_LEFT ? 1u : 0u)
            << r.err;
        EXPECT_FALSE(fs::exists(note)) << r.err;
    }
}

// The player's import from the options screen over the player's saves,
// whose write of a save fails part-way (a disk full, or a folder at its
// temporary name): the saves from before it, the card file and each .bak,
// are in a backup folder, and
// both the log and the screen say which, by its path in the user folder,
// as the player would look for it.
TEST_F(CardImportResumeRun, APlayersImportCutShortSaysWhereTheSavesBeforeItAre) {
    std::ofstream(marker) << "source=" << card << "\nresult=imported\nslots=0\n";
    // Two saves over slot 0 (each file with a .bak), and a save in slot 1,
    // which the card does not fill.
    for (const char* keys : {kSaveNew, kSaveOver}) {
        const ProgramRun made = run(keys);
        ASSERT_EQ(made.code, 0) << made.err;
    }
    std::ofstream(file("slot1.qzksave"), std::ios::binary) << slotSave(1, 'Q');
    const auto mine = folderFiles(saves);
    ASSERT_EQ(mine.size(), 5u);
    ASSERT_NO_FATAL_FAILURE(makeCard(card, false));
    const std::string shot = tmp + "/shot.png";
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "a disk full" : "a folder at the temporary name");
        putFiles(saves, mine);
        if (!full) fs::create_directories(file("slot2.qzksave.tmp"));
        const ProgramRun r = run("mode:A00,options:6.4", full ? fullAt("slot2.qzksave.tmp") : "", "c,c", "3000", shot);
        ASSERT_EQ(r.code, 0) << r.err;
        if (full) {
            ASSERT_NE(fileText(tmp + "/calls").find("(INJECTED)"), std::string::npos) << "strace gave no record";
        }
        std::vector<std::string> backups;
        for (const auto& e : fs::directory_iterator(saves + "/backup")) backups.push_back(e.path().filename().string());
        ASSERT_EQ(backups.size(), 1u);
        const std::string backup = saves + "/backup/" + backups[0], shown = "saves/default/backup/" + backups[0];
        EXPECT_TRUE(folderFiles(backup) == mine) << "every file of the saves, with each .bak, as it was";
        EXPECT_FALSE(fs::exists(file("slot1.qzksave"))) << "the slot the card does not fill is emptied";
        EXPECT_EQ(timesIn(r.err, "[saves] player import: Could not write every save of card.mcd; the saves before "
                                 "it are in " + shown + "\n"),
                  1u)
            << r.err;
        // The screen, from its capture: the row's few words past the value
        // column's start (156) and the line below the rows ("Old saves:
        // <folder>") each within the panel, whose edges are at 26 and 294.
        const std::pair<int, int> row = inkSpan(shot, 76, 88), below = inkSpan(shot, 205, 219),
                                  rows = inkSpan(shot, 20, 200);
        EXPECT_TRUE(row.second > 156 && row.second < 294) << row.second;
        EXPECT_TRUE(below.first > 26 && below.second < 294) << below.first << " " << below.second;
        EXPECT_LT(rows.second, 294) << "nothing past the panel";
    }
}

// The player's import from the options screen, over a table of outcomes
// (and before a press, where the line below the rows says what the row
// does): no card in the import folder, a card imported over the player's save, a
// save that cannot be backed up, an import note that cannot be written. The
// row says the outcome in the few words it has room for, within the panel
// (its edges at 26 and 294 of the capture), and the line below the rows says
// the detail within the panel too; the log says it all, with whole paths:
// the fault itself (file and reason), never "see the log".
TEST_F(CardImportResumeRun, EachOutcomeOfAPlayersImportFitsThePanel) {
    enum Plant { BEFORE, NO_CARD, NOT_A_CARD, OWN_SAVE, PIPE_AT_SAVE, FOLDER_AT_NOTE };
    const struct Row {
        const char* what;
        Plant plant;
        const char* words;   // on the row
        const char* detail;  // on the line below the rows
        const char* said;    // a line the log says once ("": none): @ the card, # the import folder, % the note,
                             // ^ the backup, ~ the backup's own folder name
    } rows[] = {
        {"before a press", BEFORE, "", "Imports a card from import. Confirm twice.", ""},
        {"no card", NO_CARD, "No card found", "Put a card file in import",
         "[saves] player import: No card found. Put it in #\n"},
        {"a file that is no card", NOT_A_CARD, "Not imported", "card.mcd is not a memory card",
         "[saves] import of @ refused: card.mcd is not a PS1 memory card (128 KB .mcr/.mcd)\n"},
        {"a card imported", OWN_SAVE, "2 saves from card.mcd", "Old saves in backup folder ~",
         "[saves] player import: Imported 2 saves from card.mcd; the previous saves are in ^\n"},
        {"a save that cannot be backed up", PIPE_AT_SAVE, "Not imported",
         "Could not back up your saves. Nothing changed",
         "[saves] import of @ refused: Could not back up the current saves; nothing changed\n"},
        {"a note that cannot be written", FOLDER_AT_NOTE, "Not imported",
         "Could not write the import note. Nothing changed",
         "[saves] import of @ refused: Could not write %: Is a directory; nothing changed\n"},
    };
    std::ofstream(marker) << "source=" << card << "\nresult=imported\nslots=0\n";
    const std::string shot = tmp + "/shot.png";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(saves);
        fs::remove_all(tmp + "/shots");
        fs::create_directories(saves);
        fs::remove(card);
        if (row.plant == NOT_A_CARD) {
            std::ofstream(card) << std::string(128 * 1024, 'x');
        } else if (row.plant != NO_CARD) {
            ASSERT_NO_FATAL_FAILURE(makeCard(card, false));
        }
        std::ofstream(file("slot0.qzksave"), std::ios::binary) << slotSave(0, 'P');
        if (row.plant == PIPE_AT_SAVE) {
            ASSERT_EQ(0, mkfifo(file("slot1.qzksave").c_str(), 0644));
        }
        if (row.plant == FOLDER_AT_NOTE) fs::create_directories(note);
        const ProgramRun r = run("mode:A00,options:6.4", "", row.plant == BEFORE ? "" : "c,c", "3000", shot);
        ASSERT_EQ(r.code, 0) << r.err;
        std::string said = row.said, detail = row.detail, stamp;
        if (fs::exists(saves + "/backup"))
            for (const auto& e : fs::directory_iterator(saves + "/backup")) stamp = e.path().filename().string();
        // The game's font has no slash: the screen names the backup by its
        // own folder's name, the log by its path.
        for (const auto& [mark, path] : {std::pair<char, std::string>{'@', card}, {'#', import}, {'%', note},
                                         {'^', "saves/default/backup/" + stamp}, {'~', stamp}})
            for (std::string* line : {&said, &detail})
                for (size_t at; (at = line->find(mark)) != std::string::npos;) line->replace(at, 1, path);
        if (row.said[0]) {
            EXPECT_EQ(timesIn(r.err, said), 1u) << r.err;
        }
        EXPECT_EQ(r.err.find("see the log"), std::string::npos) << r.err;
        if (row.plant == FOLDER_AT_NOTE) {
            EXPECT_EQ(r.err.find("[saves] cannot write"), std::string::npos) << "the fault is said once\n" << r.err;
        }
        if (row.plant != OWN_SAVE) {
            EXPECT_EQ(fileText(file("slot0.qzksave")), slotSave(0, 'P')) << "nothing changed";
        }
        // The row's words right of the value column (156), the line below
        // the rows, each within the panel.
        const std::pair<int, int> words = inkSpan(shot, 76, 88), below = inkSpan(shot, 205, 219),
                                  all = inkSpan(shot, 20, 200);
        if (row.words[0]) {
            EXPECT_TRUE(words.second > 156 && words.second < 294) << words.second;
        }
        EXPECT_TRUE(below.first > 26 && below.second < 294) << below.first << " " << below.second;
        EXPECT_LT(all.second, 294) << "nothing past the panel";
        EXPECT_TRUE(inkSays(shot, 76, 88, 150, row.words)) << row.words;
        EXPECT_TRUE(inkSays(shot, 205, 219, 0, detail)) << detail;
    }
}

// A whole copy that a cut-off save left, which the start could not read (a
// disk fault at that moment) and so left at its name, is met again by the
// player's next save of that slot in the same run: it is kept aside as
// "<save>.kept" and said once, never emptied by the save's own copy; the
// save is written, the one before it kept as its .bak.
TEST_F(CardImportResumeRun, ACopyTheStartCouldNotReadIsKeptAtTheNextSave) {
    const ProgramRun made = run(kSaveNew);
    ASSERT_EQ(made.code, 0) << made.err;
    const std::string save = file("slot0.qzksave"), copy = save + ".tmp", mine = slotSave(0, 'T');
    ASSERT_EQ(slotHolds(save), "player's/1") << made.err;
    std::ofstream(copy, std::ios::binary) << mine;
    const ProgramRun r = run(kSaveOver, "strace -f -qq -o " + tmp + "/calls -P " + copy +
                                            " -e trace=openat -e inject=openat:error=EIO:when=1 env "
                                            "ASAN_OPTIONS=detect_leaks=0 ");
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_NE(fileText(tmp + "/calls").find("(INJECTED)"), std::string::npos) << "strace gave no record";
    ASSERT_EQ(timesIn(r.err, "[saves] " + copy + ", left by a write that a kill or a crash cut off, cannot be read: "
                                                 "Input/output error; it is left as it is\n"),
              1u)
        << r.err;
    EXPECT_EQ(slotHolds(save) + "|" + slotHolds(save + ".bak"), "player's/2|player's/1") << r.err;
    EXPECT_TRUE(fileText(save + ".kept") == mine) << r.err;
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(timesIn(r.err, "[saves] " + copy + ", which an earlier run left and may hold a save, is kept as " + save +
                                 ".kept before " + save + " is written\n"),
              1u)
        << r.err;
}

// The first start's import killed at each of its renames (its note, each
// save, the card file, the marker, in turn, until one runs to its end), and
// the start after it with the card left or replaced: with the card left,
// the card's saves, every one; replaced, what the killed import wrote stays
// and nothing of the other card (whose saves differ) is taken, unless the
// kill came before the note: then nothing was begun, and the other card is
// imported as any first start's is.
TEST_F(CardImportResumeRun, AnImportKilledAtEachStepIsFinishedFromTheSameCardOrNotAtAll) {
    const std::vector<std::string> renamed = {"importing.txt.tmp", "slot0.qzksave.tmp", "slot2.qzksave.tmp",
                                              "card.qzkcard.tmp"};
    std::string firstCard[3];  // the slots the first card gives, once imported whole
    int step = 1;
    for (;; step++) {
        fs::remove_all(user + "/saves");
        fs::remove(marker);
        ASSERT_NO_FATAL_FAILURE(makeCard(card, false));
        std::string before = "strace -f -qq -o " + tmp + "/calls";
        for (const std::string& name : renamed) before += " -P " + file(name);
        before += " -P " + import + "/imported.txt.tmp -e trace=rename -e inject=rename:signal=KILL:when=" +
                  std::to_string(step) + " env ASAN_OPTIONS=detect_leaks=0 ";
        ProgramRun r = run(kLookAtSaves, before);
        if (r.code == 0) break;
        const bool begun = fs::exists(note);
        const auto after = folderFiles(saves), imports = folderFiles(import);
        for (const CardFate fate : {CARD_LEFT, CARD_REPLACED}) {
            SCOPED_TRACE("killed at rename " + std::to_string(step) + ", then " + kFates[fate]);
            putFiles(saves, after);
            putFiles(import, imports);
            ASSERT_NO_FATAL_FAILURE(makeCard(card, fate == CARD_REPLACED));
            r = run(kLookAtSaves);
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_FALSE(fs::exists(note)) << r.err;
            const std::string held = slotHolds(file("slot0.qzksave")) + "|" + slotHolds(file("slot1.qzksave")) + "|" +
                                     slotHolds(file("slot2.qzksave"));
            EXPECT_EQ(held, fate == CARD_LEFT || !begun ? "EUR0/1|-|EUR2/4" : held) << r.err;
            if (fate == CARD_LEFT) {
                EXPECT_TRUE(fs::exists(file("card.qzkcard"))) << r.err;
                for (int k : {0, 2}) firstCard[k] = fileText(file("slot" + std::to_string(k) + ".qzksave"));
            } else if (!begun) {
                EXPECT_NE(fileText(file("slot0.qzksave")), firstCard[0]) << "the other card's own import";
            } else {
                // Each slot as the killed import left it: the first card's, or none.
                for (int k : {0, 1, 2}) {
                    const std::string now = fileText(file("slot" + std::to_string(k) + ".qzksave"));
                    EXPECT_TRUE(now.empty() || now == firstCard[k]) << "slot " << k << " " << held;
                }
                EXPECT_EQ(timesIn(r.err, "the card there now is not the one it began with"), 1u) << r.err;
            }
        }
    }
    EXPECT_EQ(step, 6) << "the note, two saves, the card file and the marker are renamed into place";
}


// A save at the memory-card screen when the system will not let a file of
// the player's be read at the save (a disk that fails after the start read
// it) or will not let the save there be kept as its .bak: that write is
// refused and said once, and each row states what must survive byte for
// byte, the file the system refused and the .bak beside it.
TEST_F(CardImportResumeRun, ASaveTheProgramCannotKeepIsNeverWrittenOver) {
    // Two saves over slot 0, so each file has a .bak holding the save before.
    for (const char* keys : {kSaveNew, kSaveOver}) {
        const ProgramRun made = run(keys);
        ASSERT_EQ(made.code, 0) << made.err;
    }
    ASSERT_EQ(slotHolds(file("slot0.qzksave")) + "|" + slotHolds(file("slot0.qzksave.bak")), "player's/2|player's/1");
    ASSERT_TRUE(fs::exists(file("card.qzkcard.bak")));
    const auto before = folderFiles(saves);
    const struct Row {
        const char* what;
        const char* keys;   // the player's save
        const char* at;     // the file the system refuses
        const char* fault;  // strace's words for it
        bool noBak;         // its .bak removed first, and bytes of its own given it
                            // (the card then reads as having no file)
        const char* said;   // @ for that file
        const char* kept;   // what must stay as it was, beside its .bak
    } rows[] = {
        {"slot 0's file unreadable at the save", kSaveOver, "slot0.qzksave", "openat:error=EIO:when=2+", false,
         "cannot write @: the file there cannot be read (Input/output error), so it is not replaced\n", "slot0.qzksave"},
        {"the card file unreadable, with no .bak", kSaveNew, "card.qzkcard", "openat:error=EACCES", true,
         "cannot write @: the file there cannot be read (Permission denied), so it is not replaced\n", "card.qzkcard"},
        {"slot 0 not let be kept as its .bak", kSaveOver, "slot0.qzksave", "rename:error=EIO", false,
         "cannot write @: the file there cannot be kept as @.bak (Input/output error), so it is not replaced\n",
         "slot0.qzksave"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        putFiles(saves, before);
        const std::string kept = row.kept, mine = "a file the system will not let be read\n";
        if (row.noBak) {
            fs::remove(file(kept + ".bak"));
            std::ofstream(file(kept), std::ios::binary) << mine;
        }
        const std::string fault = row.fault, call = fault.substr(0, fault.find(':'));
        const ProgramRun r = run(row.keys, "strace -f -qq -o " + tmp + "/calls -P " + file(row.at) + " -e trace=" +
                                               call + " -e inject=" + fault + " env ASAN_OPTIONS=detect_leaks=0 ");
        ASSERT_EQ(r.code, 0) << r.err;
        ASSERT_NE(fileText(tmp + "/calls").find("(INJECTED)"), std::string::npos) << "strace gave no record";
        EXPECT_TRUE(fileText(file(kept)) == (row.noBak ? mine : bytesIn(before, kept))) << r.err;
        EXPECT_TRUE(fileText(file(kept + ".bak")) == (row.noBak ? "" : bytesIn(before, kept + ".bak"))) << r.err;
        std::string said = std::string("[saves] ") + row.said;
        for (size_t at; (at = said.find('@')) != std::string::npos;) said.replace(at, 1, file(row.at));
        EXPECT_EQ(timesIn(r.err, said), 1u) << r.err;
        EXPECT_FALSE(fs::exists(file(kept + ".tmp")));
    }
}

}  // namespace
