#include "engine/memcard.h"

#include "engine/game_state.h"
#include "fixtures/memcard/memcard_env.h"
#include "fixtures/own_device.h"
#include "pc/ext_tables.h"
#include "pc/mod_vars.h"
#include "pc/save_file.h"
#include "engine/pad.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include "qzk_test_paths.h"

namespace {

using namespace memcard_test;

class MemCardTest : public ::testing::Test {
  protected:
    MemcardEnv env;
    void SetUp() override { MEMCARD_FUNCS.init(); }
    void TearDown() override {
        pcExtStateSetNameHooks(nullptr, nullptr);
        pcExtStateSetTechHooks(nullptr, nullptr);
        pcExtStateReset();
    }
};

const char* itemName(int32_t id) { return id == 405 ? "qzk-test:elixir" : nullptr; }
int32_t itemId(const char* name) { return strcmp(name, "qzk-test:elixir") == 0 ? 405 : -1; }
const char* techName(int32_t id) { return id == 450 ? "qzk-test:flare" : nullptr; }

TEST_F(MemCardTest, AScriptedSaveWritesASlotThatAnIndependentReaderDecodes) {
    cardSetHeader();
    EXPECT_EQ(4, cardList());  // the first acceptance reports a new card
    EXPECT_EQ(1, cardList());
    EXPECT_EQ(0, MEMCARD.fileCount);
    cardCreateFile();
    EXPECT_EQ(1, cardList());
    ASSERT_EQ(1, MEMCARD.fileCount);
    EXPECT_STREQ("BISLPS-08853QZVK-JPN", std::string(MEMCARD.files[0].name, 20).c_str());

    pcExtStateSetNameHooks(itemName, itemId);
    pcExtStateSetTechHooks(techName, nullptr);
    *pcItemCountRef(405) = 3;
    *pcItemEquippedRef(405) = 1;
    *pcItemCountRef(406) = 2;  // nobody names it: left out with a line
    pcExtVarSet("qzk-test:door", 7);
    Bytes game = gameBlock(1, "ALMA");
    // Partner 2, entry 5, skill 1 holds an added technique with a flag bit.
    size_t skill = 1884 + 988 * 2 + 100 + 20 * 5 + 2;
    game[skill] = 450 & 0xFF;
    game[skill + 1] = 0x20 | (450 >> 8);
    gameSealBlock(game.data());
    testing::internal::CaptureStderr();
    ASSERT_EQ(1, cardSave(0, game, infoBlock(0, "ALMA")));
    EXPECT_EQ("[saves] 1 extension item(s) have no name and were not saved\n", testing::internal::GetCapturedStderr());

    std::string out = runCommand("python3 " QZK_SOURCE_DIR "/tests/fixtures/memcard/check_slot.py " + env.slot(0) + " 2>&1");
    EXPECT_EQ("format=1\n"
              "tags=META,GAME,INFO,EXTI,EXTT,EXTV,MODS\n"
              "meta=0,1,9924\n"
              "game=9924 bytes, checksum ok, version 4\n"
              "player=ALMA\n"
              "info=256 bytes, last 0\n"
              "exti=1:qzk-test:elixir/3/1\n"
              "extv=qzk-test:door=7\n"
              "extt=450=qzk-test:flare\n"
              "mods=1,0\n",
              out);

    // The card header file holds the header and the three icon frames.
    SaveFile card;
    ASSERT_EQ(SAVE_OK, saveFileRead((env.saves + "/card.qzkcard").c_str(), &card));
    const SaveSection* hdrs = saveFileFind(&card, "HDRS");
    ASSERT_TRUE(hdrs && hdrs->size == 512);
    EXPECT_EQ(0, memcmp(hdrs->data, "SC\x13\x04", 4));
    EXPECT_EQ(0x10, hdrs->data[128]);
    EXPECT_EQ(0x30, hdrs->data[384 + 127]);
    saveFileFree(&card);

    // Reading it back through the card gives the block, and the info saved with it.
    Bytes back(GAME_SAVED_SIZE, 0xEE), info(212, 0xEE);
    ASSERT_EQ(1, cardRead(info.data(), 212, 1));
    EXPECT_EQ(0, memcmp(info.data(), infoBlock(0, "ALMA").data(), 212));
    ASSERT_EQ(1, cardRead(back.data(), GAME_SAVED_SIZE, 2));
    EXPECT_EQ(0, memcmp(back.data(), game.data(), GAME_SAVED_SIZE));
    EXPECT_EQ(MEMCARD_DATA_SIZE, MEMCARD.progress);
    EXPECT_EQ(3, *pcItemCountRef(405));
    EXPECT_EQ(7, pcExtVarGet("qzk-test:door"));
}

TEST_F(MemCardTest, TransfersMoveWholePiecesButNeverPastTheCallersBuffer) {
    struct Case {
        int32_t size;
        int32_t moved;
    } cases[] = {{212, 256}, {9924, 9984}, {128, 128}};
    cardSetHeader();
    cardCreateFile();
    for (const Case& c : cases) {
        std::vector<uint8_t> buf(size_t(c.size), 0);  // exactly the size: the tool checks the tail
        ASSERT_EQ(1, cardRead(buf.data(), c.size, 0)) << c.size;
        EXPECT_EQ(c.moved, MEMCARD.progress) << c.size;
        EXPECT_EQ(0, memcmp(buf.data(), "SC", 2)) << c.size;
    }
}

TEST_F(MemCardTest, RefusedCallsChangeNothing) {
    uint8_t buf[256];
    memset(buf, 0x5A, sizeof buf);
    EXPECT_EQ(1, MEMCARD_FUNCS.read(0, buf, 212, 1));  // no header yet
    EXPECT_EQ(0x5A, buf[0]);
    EXPECT_EQ(MEMCARD_IDLE, MEMCARD.state);

    cardSetHeader();
    CardHeader before = MEMCARD.header;
    CardClut clut = {};
    const uint8_t* icons[4] = {buf, buf, buf, buf};
    uint8_t longTitle[66];
    memset(longTitle, 'a', 65);
    longTitle[65] = 0;
    struct Case {
        const uint8_t* title;
        int32_t count;
    } cases[] = {{reinterpret_cast<const uint8_t*>("T"), 4}, {reinterpret_cast<const uint8_t*>("T"), 0}, {longTitle, 3}};
    for (const Case& c : cases) {
        MEMCARD_FUNCS.setHeader(c.title, &clut, c.count, icons);
        EXPECT_EQ(0, memcmp(&before, &MEMCARD.header, sizeof before)) << c.count;
        EXPECT_EQ(3, MEMCARD.iconCount);
    }
    EXPECT_EQ(2, MEMCARD_FUNCS.unformat(0));
    EXPECT_EQ(4, poll([] { return MEMCARD_FUNCS.format(0); }));  // the new card first
    EXPECT_EQ(1, poll([] { return MEMCARD_FUNCS.format(0); }));  // a formatted card: nothing to do
    EXPECT_EQ(2, poll([] { return MEMCARD_FUNCS.check(1); }));   // port 2 holds no card
}

TEST_F(MemCardTest, AFailedWriteIsTriedThreeTimesBeforeItsCodeComesBack) {
    cardSetHeader();
    cardCreateFile();
    // The saves folder turns into a file: every write of the card file fails.
    std::filesystem::remove_all(env.saves);
    writeBytes(env.saves, Bytes{1});
    int polls = 0;
    EXPECT_EQ(3, poll([] { return MEMCARD_FUNCS.write(0, &MEMCARD.header, 128, 0); }, 100, &polls));
    // Check, first piece, then two retries; the third failure passes the code on.
    EXPECT_EQ(5, polls);
    EXPECT_EQ(0, MEMCARD.retries);
    EXPECT_EQ(MEMCARD_IDLE, MEMCARD.state);
}

// A write that fails on the host's disk: the transfer is tried three times
// in all, even where only its last piece fails (the one that commits a
// slot), and the failure is said once for each transfer the game starts,
// with the system's reason. The files already saved stay as they were.
// A device where the temporary copy goes is no such failure: it is removed
// and said, and the save goes on.
TEST_F(MemCardTest, AWriteThatFailsOnDiskIsSaidOnceAndLeavesTheSavedFilesWhole) {
    cardSetHeader();
    cardCreateFile();
    const Bytes game = gameBlock(2, "ALMA");
    ASSERT_EQ(1, cardSave(0, gameBlock(1, "ALMA"), infoBlock(0, "ALMA")));
    ASSERT_EQ(1, cardSave(0, game, infoBlock(0, "ALMA")));  // the first is kept as ".bak"
    const std::string card = env.saves + "/card.qzkcard";
    const std::vector<std::string> files = {card, card + ".bak", env.slot(0), env.slot(0) + ".bak"};
    enum Blocker { FOLDER, DEVICE, FOLDER_ONCE };
    struct Case {
        const char* what;
        const char* tmp;  // the file's temporary copy, where the blocker stands
        Blocker blocker;
        const uint8_t* buffer;
        int32_t size, section;
        int32_t result;
        int polls;
        const char* reason;
    } cases[] = {
        // Check, the piece, then two repeats; the third failure passes the code on.
        {"the header", "card.qzkcard.tmp", FOLDER, (const uint8_t*)&MEMCARD.header, 128, 0, 3, 5, "Is a directory"},
        // Check, then three times the 78 pieces.
        {"the game image", "slot0.qzksave.tmp", FOLDER, game.data(), GAME_SAVED_SIZE, 2, 3, 2 + 3 * 78,
         "Is a directory"},
        // A device at the temporary name is never written through: it is
        // removed with a line and the save goes on. It is made in the test's
        // own folder, so that a broken check writes into it and never into
        // the machine's /dev.
        {"the game image over a device", "slot0.qzksave.tmp", DEVICE, game.data(), GAME_SAVED_SIZE, 2, 1, 2 + 78,
         "Is a device, not a file"},
        // A fault gone after the first try (room made on a full disk): the
        // repeat saves.
        {"the game image, refused at the first try only", "slot0.qzksave.tmp", FOLDER_ONCE, game.data(),
         GAME_SAVED_SIZE, 2, 1, 2 + 2 * 78, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tmp = env.saves + "/" + c.tmp;
        const bool once = c.blocker == FOLDER_ONCE;
        const bool through = c.blocker != FOLDER;  // the save is written in the end
        if (c.blocker == DEVICE) {
            const std::string why = makeOwnNullDevice(tmp);
            if (!why.empty()) {
                std::cout << "skipped \"" << c.what << "\": " << why << "\n";
                continue;
            }
        } else {
            std::filesystem::create_directory(tmp);
        }
        std::vector<Bytes> before;
        for (const std::string& f : files) before.push_back(readBytes(f));
        testing::internal::CaptureStderr();
        for (int attempt = 0; attempt < (through ? 1 : 2); attempt++) {
            int polls = 0;
            EXPECT_EQ(c.result, poll(
                                    [&] {
                                        const int32_t r = MEMCARD_FUNCS.write(0, c.buffer, c.size, c.section);
                                        if (once && MEMCARD.retries == 1) std::filesystem::remove(tmp);
                                        return r;
                                    },
                                    1000, &polls));
            EXPECT_EQ(c.polls, polls);
            EXPECT_EQ(MEMCARD_IDLE, MEMCARD.state);
        }
        const std::string line = c.blocker == DEVICE
                                     ? "[files] " + tmp + ": " + c.reason +
                                           "; it stood at this temporary file's name and is removed\n"
                                     : "[saves] cannot write " + tmp + ": " + c.reason + "\n";
        EXPECT_EQ(through ? line : line + line, testing::internal::GetCapturedStderr());
        if (through) {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp)));
        }
        for (size_t i = 0; i < files.size(); i++) {
            // The save that went through keeps the slot it replaced as ".bak".
            if (through && files[i] == env.slot(0)) {
                EXPECT_EQ(before[i], readBytes(files[i] + ".bak"));
            }
            if (through && files[i].find("slot0") != std::string::npos) continue;
            EXPECT_EQ(before[i], readBytes(files[i])) << files[i];
        }
        std::filesystem::remove(tmp);
    }
}

TEST_F(MemCardTest, FileNamesFollowTheLanguage) {
    struct Case {
        int32_t language;
        const char* name;
    } cases[] = {{1, "BASLUS-04872QZVK-USA"}, {2, "BESLES-08417QZVK-EUR"}, {6, "BESLES-08417QZVK-EUR"},
                 {0, "BISLPS-08853QZVK-JPN"}, {7, "BISLPS-08853QZVK-JPN"}};
    int32_t keep = LANGUAGE;
    for (const Case& c : cases) {
        LANGUAGE = c.language;
        EXPECT_STREQ(c.name, MEMCARD_FUNCS.setFileName()) << c.language;
    }
    LANGUAGE = keep;
    uint8_t data[] = {1, 2, 4};
    EXPECT_EQ(7, MEMCARD_FUNCS.computeChecksum(data, 3));
    EXPECT_EQ(1, MEMCARD_FUNCS.verifyChecksum(data, 3, 7));
    EXPECT_EQ(0, MEMCARD_FUNCS.verifyChecksum(data, 3, 6));
    // Masked test: a stored byte carrying every bit of the XOR passes.
    EXPECT_EQ(1, MEMCARD_FUNCS.verifyChecksum(data, 3, 0xFF));
    EXPECT_EQ(1, MEMCARD_FUNCS.verifyChecksum(data, 3, 0x0F));
    uint8_t three[] = {3};
    EXPECT_EQ(0, MEMCARD_FUNCS.verifyChecksum(three, 1, 0x01));
    uint8_t zero[] = {0, 0};
    EXPECT_EQ(1, MEMCARD_FUNCS.verifyChecksum(zero, 2, 0x00));
}

}  // namespace
