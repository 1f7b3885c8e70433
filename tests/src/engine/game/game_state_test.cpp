/*
 * Checks the shared GAME state: what a new game sets, how a mode change is requested and later
 * committed, how the saved block is sealed and laid out, and where the default names come from.
 * The first fixture fixes the random table and fills the saved bytes with junk before newGame, so
 * a field the new game forgets shows up. The second serves made-up text files and runs newGame on
 * them. The layout test hands its block to a Python script, so python3 must be on the path.
 */
#include "engine/game_state.h"

#include "engine/pad.h"
#include "engine/random.h"
#include "engine/text.h"

#include <gtest/gtest.h>

#include "fixtures/disc_builder.h"
#include "fixtures/served_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "qzk_test_paths.h"

namespace {

class GameStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A table with one known entry makes the draw predictable. The seed has to be set before
        // newGame, which draws once for battleSteps: 3168 & 0x1FF is 96, and 96 | 0x200 is 608.
        memset(RANDOM_TABLE, 0, sizeof RANDOM_TABLE);
        RANDOM_TABLE[1] = 3168;
        RANDOM.seed(0);
        memset(&GAME, 0x5A, GAME_SAVED_SIZE);  // a new game must not keep any of it
        GAME.funcs.newGame();
    }
};

TEST_F(GameStateTest, NewGameStartsTheLanguageSelection) {
    // newGame leaves its mode as a pending request, although getMode already answers 0x1600. The
    // commit at the end therefore moves 0x1600 into the previous mode too.
    EXPECT_EQ(1, GAME.funcs.isModeChangePending());
    EXPECT_EQ(0x1600, GAME.funcs.getMode());
    EXPECT_EQ(0, GAME.funcs.getModeArg());
    EXPECT_EQ(1, GAME.vaskvolveDemo);
    EXPECT_EQ(-1, GAME.unusedC);
    const uint8_t countdown[4] = {1, 8, 0, 60};
    EXPECT_EQ(0, memcmp(countdown, GAME.countdown, 4));
    EXPECT_EQ(608, GAME.battleSteps);  // (3168 & 0x1FF) | 0x200, one draw
    EXPECT_EQ(1, RANDOM.index);
    for (int32_t place : GAME.party) EXPECT_EQ(-1, place);
    EXPECT_EQ(0, GAME.money);
    EXPECT_EQ(0, GAME.flags40[25]);
    GAME.funcs.commitMode();
    EXPECT_EQ(0x1600, GAME.funcs.getMode());
    EXPECT_EQ(0x1600, GAME.funcs.getPrevMode());
    EXPECT_EQ(0, GAME.funcs.isModeChangePending());
}

TEST_F(GameStateTest, RequestsAndCommits) {
    // Clears the request that newGame left pending, so the steps start from a settled mode.
    GAME.funcs.commitMode();
    struct Step {
        const char* what;
        int32_t request;  // 0: no request this step
        int32_t arg;
        bool commit;
        // The argument changes as soon as a request is made, while the mode and the previous mode
        // wait for the commit.
        int32_t mode, prev, modeArg, pending;
    } steps[] = {
        {"request", 0x0E00, 1, false, 0x1600, 0x1600, 1, 1},
        {"a later request wins", 0x0205, 7, false, 0x1600, 0x1600, 7, 1},
        {"commit", 0, 0, true, 0x0205, 0x1600, 7, 0},
        {"commit with nothing pending", 0, 0, true, 0x0205, 0x1600, 7, 0},
        {"request keeps the mode until the commit", 0x0600, 0, false, 0x0205, 0x1600, 0, 1},
        {"second commit", 0, 0, true, 0x0600, 0x0205, 0, 0},
    };
    // The steps build on each other, so their order matters: the expected values include what
    // earlier steps left behind.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.request) GAME.funcs.requestMode(s.request, s.arg);
        if (s.commit) GAME.funcs.commitMode();
        EXPECT_EQ(s.mode, GAME.funcs.getMode());
        EXPECT_EQ(s.prev, GAME.funcs.getPrevMode());
        EXPECT_EQ(s.modeArg, GAME.funcs.getModeArg());
        EXPECT_EQ(s.pending, GAME.funcs.isModeChangePending());
    }
}

TEST_F(GameStateTest, ChecksumCoversBytesFourToTheEnd) {
    uint8_t block[GAME_SAVED_SIZE];
    memcpy(block, &GAME, sizeof block);
    // Sealing stores the checksum in byte 0 and a 4 in byte 2.
    gameSealBlock(block);
    const uint8_t sealed = block[0];
    EXPECT_EQ(4, block[2]);
    for (int i : {1, 2, 3}) {
        // Not undone, because the first four bytes take no part in the checksum.
        block[i] ^= 0xFF;
        EXPECT_EQ(sealed, gameBlockChecksum(block)) << i;
    }
    for (int i : {4, 5000, GAME_SAVED_SIZE - 1}) {
        // Flipping bits in one covered byte flips the same bits in the checksum. The byte is
        // restored afterwards so that each position is tried alone, including the last one.
        block[i] ^= 0x21;
        EXPECT_EQ(sealed ^ 0x21, gameBlockChecksum(block)) << i;
        block[i] ^= 0x21;
    }
}

// The layout as another program reads it: marked fields of a new game are
// dumped as a sealed block and checked at their byte offsets by python.
TEST_F(GameStateTest, DumpedBlockMatchesTheSavedLayout) {
    GAME.stageSelectTop = 0x11;
    GAME.stageSelectCursor = 0x12;
    GAME.fieldMode = 0x0205;
    GAME.fieldPos[0] = 1280;
    // Negative, so that a reader with the wrong sign or width gets another number.
    GAME.fieldPos[1] = -2560;
    GAME.fieldDir = 6;
    GAME.place = 41;
    GAME.placeArg = 42;
    GAME.playTime = PlayTime{255, 999, 59, 58, 1};
    strcpy(GAME.name, "ABC");
    GAME.money = 9999999;
    GAME.itemsCard[402] = 99;
    GAME.equippedItemsCard[0] = 3;
    GAME.cardsCard[316] = 9;
    GAME.cardsSeenCard[328] = 1;
    GAME.decks[2].cards[39] = 314;
    // Marks the last partner, and in it the last stat, entry, skill and equipment place, so a
    // wrong array size anywhere before them moves the mark.
    Partner& p = GAME.partnersCard[7];
    p.unlocked = 10;
    p.battleVaskvolve = 0x33;
    p.info.exp = 123456;
    p.info.stats[18] = 999;
    p.info.entries[43].skills[5] = 0x2000 | 77;
    p.info.equip[5] = 402;
    p.info.lastBonus = 7;
    GAME.progress = 45;
    GAME.partySet = 2;
    uint8_t* banks[] = {GAME.flags02, GAME.flags04, GAME.flags06, GAME.flags08, GAME.flags0A,
                        GAME.flags0C, GAME.flags0E, GAME.flags10, GAME.flags18, GAME.flags1A,
                        GAME.flags1C, GAME.flags20, GAME.flags40};
    const uint8_t groups[] = {0x01, 0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0E, 0x10, 0x18, 0x1A, 0x1C, 0x20, 0x40};
    // Each bank starts with a different value, so two swapped or shifted banks can't pass for each
    // other.
    for (size_t i = 0; i < sizeof groups; i++) banks[i][0] = groups[i];
    GAME.flags40[25] = 0x80;

    // The copy is sealed, not GAME itself, which keeps its unsealed header.
    uint8_t block[GAME_SAVED_SIZE];
    memcpy(block, &GAME, sizeof block);
    gameSealBlock(block);
    std::string path = discScratch("game_block_dump.bin");
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(1u, fwrite(block, sizeof block, 1, f));
    // Closed before the script starts, since buffered bytes might not have reached the file yet.
    fclose(f);
    std::string cmd = std::string("python3 ") + QZK_SOURCE_DIR + "/tests/src/engine/game/check_game_block.py " + path;
    EXPECT_EQ(0, system(cmd.c_str()));
}

// The text files come through the file cache, as the disc serves them.
class GameTextTest : public ::testing::Test {
  protected:
    // LANGUAGE is global and chooses the text file; the damaged-file test relies on 0, which means
    // file 134.
    void TearDown() override { LANGUAGE = 0; }
    qzktest::ServedFiles files;
};

TEST_F(GameTextTest, NewGameNamesThePlayerAndDecksFromTheLanguagesTextFiles) {
    LANGUAGE = 2;
    // The player name is string 11 of file 134 + LANGUAGE, so 136 here; strings 22 to 24 of file
    // 52 name the decks.
    files.set(136, qzktest::stringTable({{11, "Hero"}}, 12));
    files.set(52, qzktest::stringTable({{22, "First"}, {23, "Second"}, {24, "A deck name far longer than its field"}}, 25));
    files.set(134, qzktest::stringTable({{11, "WrongLanguage"}}, 12));
    GAME.funcs.newGame();
    EXPECT_STREQ("Hero", GAME.name);
    EXPECT_STREQ("First", GAME.decks[0].name);
    EXPECT_STREQ("Second", GAME.decks[1].name);
    // Cut to 21 characters, leaving "A deck name far longe".
    EXPECT_EQ(std::string("A deck name far longer than its field").substr(0, 21), GAME.decks[2].name);
}

// A damaged or foreign text file never reads past its own bytes and leaves
// the name empty rather than holding anything it did not find.
TEST_F(GameTextTest, DamagedTextFilesLeaveTheNameEmpty) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;  // empty: no such file
        int32_t index;
    };
    using qzktest::stringTable;
    std::vector<uint8_t> farOffset = stringTable({{11, "X"}}, 12);
    int32_t beyond = 4096;
    // A text file is a 4-byte count followed by 4-byte offsets, so the offset of string 11 sits at
    // byte 4 + 44 = 48.
    memcpy(farOffset.data() + 4 + 4 * 11, &beyond, 4);
    std::vector<uint8_t> hugeCount(2048, 0);
    // The count lets index 600 through, but its offset would sit at byte 4 + 2400 = 2404 of a
    // 2048-byte file.
    int32_t count = 1 << 30;
    memcpy(hugeCount.data(), &count, 4);
    std::vector<uint8_t> unended = stringTable({}, 12);
    unended.resize(2048, 0);
    int32_t last = 2040;
    memcpy(unended.data() + 4 + 4 * 11, &last, 4);
    // Eight letters from byte 2040 fill the file to its last byte with no terminator.
    memset(unended.data() + last, 'Z', 8);
    const Case cases[] = {
        {"no file", {}, 11},
        {"too few strings", stringTable({{10, "Ten"}}, 11), 11},
        {"negative index", stringTable({{0, "Zero"}}, 11), -1},
        {"offset beyond the file", farOffset, 11},
        {"offset table beyond the file", hugeCount, 600},
        {"string running to the file's end", unended, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the file of the previous case would still be served in a case that has
        // none.
        files.clear();
        if (!c.file.empty()) files.set(134, c.file);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(nullptr, getGameString(134, c.index));
        // newGame reads string 11, so only cases with that index say anything about the name. The
        // name is filled with junk first, so an empty one must have been written by newGame.
        if (c.index == 11) {
            memset(GAME.name, 0x5A, sizeof GAME.name);
            GAME.funcs.newGame();
            EXPECT_STREQ("", GAME.name);
        }
        ::testing::internal::GetCapturedStderr();
    }
}

}  // namespace
