#include "pc/libmcrd.h"

#include "engine/game_state.h"
#include "fixtures/child_deadline.h"
#include "fixtures/memcard/memcard_env.h"
#include "fixtures/program_run.h"
#include "pc/memcard_host.h"
#include "pc/memcard_import.h"
#include "pc/save_file.h"
#include "pc/save_view.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace memcard_test;

const char kName[] = "BESLES-08417QZVK-EUR";

struct Done {
    int32_t cmd = -1, result = -1;
};

Done sync() {
    Done d;
    EXPECT_EQ(1, MemCardSync(0, &d.cmd, &d.result));
    return d;
}

int32_t readResult(void* buf, int32_t ofs, int32_t size, const char* name = kName, int32_t chan = 0) {
    MemCardReadFile(chan, name, buf, ofs, size);
    return sync().result;
}

int32_t writeResult(const void* buf, int32_t ofs, int32_t size, const char* name = kName) {
    MemCardWriteFile(0, name, buf, ofs, size);
    return sync().result;
}

// Offsets of the emulated file with three icon frames.
enum { INFO_AT = 512, GAME_AT = 768 };

class MemcardEmu : public ::testing::Test {
  protected:
    MemcardEnv env;
    uint8_t hdr[512] = {};
    void SetUp() override {
        MemCardInit(1);
        MemCardStart();
    }
    // A card with the file created and its header of three icon frames written.
    void createFile() {
        ASSERT_EQ(0, MemCardCreateFile(0, kName, 4));
        memcpy(hdr, "SC\x13\x04", 4);
        ASSERT_EQ(0, writeResult(hdr, 0, 128));
    }
    void writeImage(int slot, const Bytes& game, int pieces = 78) {
        for (int i = 0; i < pieces; i++)
            ASSERT_EQ(0, writeResult(game.data() + 128 * i, GAME_AT + 9984 * slot + 128 * i, 128)) << i;
    }
    void save(int slot, const Bytes& game, const Bytes& info) {
        ASSERT_EQ(0, writeResult(info.data(), INFO_AT, 256));
        writeImage(slot, game);
    }
};

TEST_F(MemcardEmu, AFirstRunShowsAnAcceptedCardWithoutTheFile) {
    EXPECT_EQ(0, MemCardAccept(0x10) - 1);
    EXPECT_EQ(1, sync().result);  // no card in port 2
    MemCardAccept(0);
    Done d = sync();
    EXPECT_EQ(2, d.cmd);
    EXPECT_EQ(3, d.result);  // a new card, once
    MemCardAccept(0);
    EXPECT_EQ(0, sync().result);
    EXPECT_EQ(-1, MemCardSync(0, &d.cmd, &d.result));
    CardDirEntry dir[15];
    int32_t files = -1;
    EXPECT_EQ(0, MemCardGetDirentry(0, "*", dir, &files, 0, 15));
    EXPECT_EQ(0, files);
    uint8_t buf[128];
    EXPECT_EQ(5, readResult(buf, 0, 128));
    EXPECT_FALSE(exists(env.saves + "/card.qzkcard"));
}

// Without a folder for the saves (its path too long), a run keeps none: the
// card file, a slot and an import are each refused with their line, and
// nothing is written in the working folder or anywhere else.
TEST_F(MemcardEmu, WithoutAFolderForTheSavesNothingIsSavedAnywhere) {
    const std::string cwd = env.root + "/cwd", first = env.root + "/" + std::string(100, 's');
    std::string far = first;
    while (far.size() < 1100) far += "/" + std::string(100, 's');
    std::filesystem::create_directories(cwd);
    setenv("QZK_SAVES_DIR", far.c_str(), 1);
    portPathsReset();
    hostMemcardReset();
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(0, chdir(cwd.c_str()));
    MemCardInit(1);
    MemCardStart();
    testing::internal::CaptureStderr();
    const int32_t created = MemCardCreateFile(0, kName, 4);
    const int slot = hostMemcardWriteSlot(0, gameBlock(1, "A").data(), infoBlock(0, "A").data(), 1);
    char msg[256] = "";
    const int imported = hostMemcardImportFile((env.import + "/card.mcd").c_str(), msg, sizeof msg);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0, chdir(before));
    EXPECT_EQ(McErrBlockFull, created);
    EXPECT_EQ(SAVE_CANNOT_WRITE, slot);
    EXPECT_EQ(0, imported);
    EXPECT_STREQ("This run keeps no saves: there is no folder for them", msg);
    EXPECT_EQ(log,
              "[saves] cannot write the card file: this run has no folder for the saves\n"
              "[saves] cannot save slot 0: this run has no folder for the saves\n"
              "[saves] import of " + env.import + "/card.mcd refused: This run keeps no saves: there is no folder for them\n");
    EXPECT_TRUE(std::filesystem::is_empty(cwd));
    EXPECT_FALSE(exists(first));
    EXPECT_STREQ("", hostMemcardSavesDir());
}

// A saves folder that cannot be made (a file on its way, a name longer than
// a folder's may be) holds no saves: the card reads as new, and no save in
// it is said as damaged (the start's notice says once why).
TEST_F(MemcardEmu, ASavesFolderThatCannotBeMadeReadsAsNewWithNoSaveSaidDamaged) {
    std::ofstream(env.root + "/file") << "in the way";
    for (const std::string& dir : {env.root + "/file/saves", env.root + "/" + std::string(256, 'n')}) {
        SCOPED_TRACE(dir.substr(env.root.size()));
        setenv("QZK_SAVES_DIR", dir.c_str(), 1);
        portPathsReset();
        hostMemcardReset();
        MemCardInit(1);
        MemCardStart();
        testing::internal::CaptureStderr();
        MemCardAccept(0);
        const Done d = sync();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(3, d.result);  // a new card
        EXPECT_EQ(log.find("unusable"), std::string::npos) << log;
        EXPECT_EQ(log.find("cannot be read"), std::string::npos) << log;
    }
}

TEST_F(MemcardEmu, RequestsOutsideTheFileAreRefused) {
    createFile();
    uint8_t buf[256] = {};
    struct Case {
        const char* what;
        int32_t ofs, size;
        const char* name;
        int32_t chan;
        int32_t want;
    } cases[] = {
        {"100 bytes", 0, 100, kName, 0, 5},
        {"offset -128", -128, 128, kName, 0, 5},
        {"another file", 0, 128, "BESLES-08417OTHR-EUR", 0, 5},
        {"past the third image", GAME_AT + 3 * 9984 - 128, 256, kName, 0, 5},
        {"across the header's end", 384, 256, kName, 0, 5},
        {"across an image's end", GAME_AT + 9984 - 128, 256, kName, 0, 5},
        {"port 2", 0, 128, kName, 0x10, 1},
        {"the header", 0, 128, kName, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.want, readResult(buf, c.ofs, c.size, c.name, c.chan)) << c.what;
    MemCardStop();
    EXPECT_EQ(0, MemCardReadFile(0, kName, buf, 0, 128));
    EXPECT_EQ(6, MemCardCreateFile(0, kName, 4));
}

TEST_F(MemcardEmu, OnlyTheLastPieceOfAnImageCommitsTheSlot) {
    createFile();
    Bytes game = gameBlock(3, "ROSA");
    ASSERT_EQ(0, writeResult(infoBlock(0, "ROSA").data(), INFO_AT, 256));
    writeImage(0, game, 77);
    EXPECT_FALSE(exists(env.slot(0)));
    ASSERT_EQ(0, writeResult(game.data() + 77 * 128, GAME_AT + 77 * 128, 128));
    EXPECT_TRUE(exists(env.slot(0)));
    EXPECT_TRUE(exists(env.saves + "/view/slot0.json"));
}

TEST_F(MemcardEmu, EachSaveIsNewerAndItsInfoIsServed) {
    createFile();
    save(0, gameBlock(1, "A"), infoBlock(0, "FIRST"));
    save(1, gameBlock(2, "B"), infoBlock(1, "SECOND"));
    save(0, gameBlock(3, "C"), infoBlock(0, "THIRD"));
    uint32_t seqs[3] = {};
    for (int k = 0; k < 2; k++) {
        SaveFile f;
        ASSERT_EQ(SAVE_OK, saveFileRead(env.slot(k).c_str(), &f));
        memcpy(&seqs[k], saveFileFind(&f, "META")->data + 4, 4);
        saveFileFree(&f);
    }
    EXPECT_EQ(3u, seqs[0]);
    EXPECT_EQ(2u, seqs[1]);
    // A fresh start reads the files again and serves the newest slot's info.
    hostMemcardReset();
    MemCardStart();
    uint8_t info[256];
    ASSERT_EQ(0, readResult(info, INFO_AT, 256));
    EXPECT_STREQ("THIRD", reinterpret_cast<const char*>(info + 8));
    Bytes back(9984);
    for (int i = 0; i < 78; i++) ASSERT_EQ(0, readResult(back.data() + 128 * i, GAME_AT + 9984 + 128 * i, 128));
    EXPECT_EQ(0, memcmp(back.data(), gameBlock(2, "B").data(), 9924));
}

TEST_F(MemcardEmu, ListingsMatchTheNameOrTheWildcard) {
    createFile();
    struct Case {
        const char* pattern;
        int32_t ofs, max, want;
    } cases[] = {{"*", 0, 15, 1}, {kName, 0, 15, 1}, {"BASLUS-04872QZVK-USA", 0, 15, 0}, {"*", 1, 15, 0}, {"*", 0, 0, 0}};
    for (const Case& c : cases) {
        CardDirEntry dir[15];
        int32_t files = -1;
        EXPECT_EQ(0, MemCardGetDirentry(0, c.pattern, dir, &files, c.ofs, c.max));
        EXPECT_EQ(c.want, files) << c.pattern << " " << c.ofs;
        if (files == 1) {
            EXPECT_EQ(std::string(kName), std::string(dir[0].name, 20));
            EXPECT_EQ(32768, dir[0].size);
            EXPECT_EQ(8192, dir[0].head);
        }
    }
    EXPECT_EQ(0, MemCardDeleteFile(0, kName));
    int32_t files = -1;
    CardDirEntry dir[1];
    MemCardGetDirentry(0, "*", dir, &files, 0, 15);
    EXPECT_EQ(0, files);
}

TEST_F(MemcardEmu, DamagedSlotFilesFallBackOrReadAsEmpty) {
    createFile();
    save(2, gameBlock(1, "OLD"), infoBlock(2, "OLD"));
    save(2, gameBlock(2, "NEW"), infoBlock(2, "NEW"));
    Bytes bad = readBytes(env.slot(2));
    bad[100] ^= 0xFF;
    writeBytes(env.slot(2), bad);
    hostMemcardReset();
    MemCardStart();
    testing::internal::CaptureStderr();
    uint8_t piece[128];
    ASSERT_EQ(0, readResult(piece, GAME_AT + 2 * 9984, 128));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("(checksum mismatch); using the previous copy")) << log;
    EXPECT_EQ(0, memcmp(piece, gameBlock(1, "OLD").data(), 128));

    // A slot file whose game block is a byte short reads as an empty slot.
    SaveFile f = {};
    Bytes game = gameBlock(1, "X"), meta(12, 0), info(256, 0);
    saveFileAdd(&f, "META", meta.data(), 12);
    saveFileAdd(&f, "GAME", game.data(), 9923);
    saveFileAdd(&f, "INFO", info.data(), 256);
    ASSERT_EQ(SAVE_OK, saveFileWrite(env.slot(1).c_str(), &f));
    hostMemcardReset();
    MemCardStart();
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, readResult(piece, GAME_AT + 9984, 128));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(
                                     "[saves] " + env.slot(1) + " lacks the game block or info; the slot reads as empty\n"));
    EXPECT_EQ(0, piece[0] | piece[50]);
}

// What writes that a kill cut off left among the saves, ended at the next
// start before anything is read: a whole copy of a slot takes the slot's
// place (the game reads it, the save before it kept as ".bak"); a copy of
// the card file or a slot cut short, and a view's copy, are removed. Each is
// said once, naming it, and none is left.
TEST_F(MemcardEmu, CopiesLeftByACutOffWriteAreEndedAtTheNextStart) {
    createFile();
    save(1, gameBlock(1, "OLD"), infoBlock(1, "OLD"));
    save(1, gameBlock(2, "NEW"), infoBlock(1, "NEW"));
    // Slot 1 as a kill before the last save's renames left it.
    const std::string slot = env.slot(1), card = env.saves + "/card.qzkcard", view = env.saves + "/view/slot0.json";
    std::filesystem::rename(slot, slot + ".tmp");
    std::filesystem::rename(slot + ".bak", slot);
    Bytes cut = readBytes(card);
    cut.pop_back();
    writeBytes(card + ".tmp", cut);
    writeBytes(env.slot(2) + ".tmp", Bytes{'Q', 'Z'});
    std::filesystem::create_directories(env.saves + "/view");
    writeBytes(view + ".tmp", Bytes{'{'});

    hostMemcardReset();
    MemCardStart();
    testing::internal::CaptureStderr();
    uint8_t piece[128];
    EXPECT_EQ(0, readResult(piece, GAME_AT + 9984, 128));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_STREQ("NEW", reinterpret_cast<const char*>(piece) + 84) << log;
    SaveFile before;
    ASSERT_EQ(SAVE_OK, saveFileRead((slot + ".bak").c_str(), &before));
    EXPECT_STREQ("OLD", reinterpret_cast<const char*>(saveFileFind(&before, "GAME")->data) + 84) << "the save before it";
    saveFileFree(&before);
    for (const std::string& left : {slot, card, env.slot(2), view}) {
        SCOPED_TRACE(left);
        EXPECT_EQ(timesIn(log, left + ".tmp"), 1u) << log;
        EXPECT_FALSE(exists(left + ".tmp"));
    }
}

// A named pipe in the place of a slot's file, its ".bak", its temporary
// copy, its view or the view's temporary copy, or of the card file: what a
// start reads there is said once, naming it and what it is, and the slot
// reads as its ".bak" or as empty; a save that would replace the pipe fails
// as a write the disk refuses, said once, while a view that cannot be
// written leaves the save made. The pipe stays, the other files as they
// were, and nothing waits on it; at a temporary copy's name it is removed,
// said once, and the save made.
TEST_F(MemcardEmu, APipeAmongTheSavesIsSaidAndNeverSavedOver) {
    const std::string kPipe = ": Is a named pipe, not a file";
    const std::string slot = env.slot(1), view = env.saves + "/view/slot1.json";
    const std::string readAsMissing = kPipe + "; it is read as missing, and no save replaces it\n";
    const std::string removed = "; it stood at this temporary file's name and is removed\n";
    const struct Case {
        std::string pipe;
        const char* reads;  // the name in the slot's game block once started again
        std::string startLog;
        int32_t saved;      // the result of the image's last piece
        std::string saveLog;
        bool stays = true;
    } cases[] = {
        {slot, "OLD",
         "[saves] " + slot + readAsMissing + "[saves] " + slot + " is unusable (not a file); using the previous copy " +
             slot + ".bak\n",
         McErrCardInvalid, "[saves] cannot write " + slot + kPipe + "\n"},
        {slot + ".bak", "NEW", "", McErrCardInvalid, "[saves] cannot write " + slot + ".bak" + kPipe + "\n"},
        {slot + ".tmp", "NEW", "", McErrNone, "[files] " + slot + ".tmp" + kPipe + removed, false},
        {view, "NEW", "", McErrNone,
         "[saves] slot 1: the readable view " + view + " could not be written" + kPipe + " (the save itself is fine)\n"},
        {view + ".tmp", "NEW", "", McErrNone, "[files] " + view + ".tmp" + kPipe + removed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pipe);
        std::filesystem::remove_all(env.saves);
        hostMemcardReset();
        MemCardStart();
        createFile();
        save(1, gameBlock(1, "OLD"), infoBlock(1, "OLD"));
        save(1, gameBlock(2, "NEW"), infoBlock(1, "NEW"));
        std::filesystem::remove(c.pipe);
        ASSERT_EQ(0, mkfifo(c.pipe.c_str(), 0644));
        // The files beside the pipe, read without opening the pipe.
        auto others = [&] {
            std::vector<Bytes> bytes;
            for (const std::string& f : {slot, slot + ".bak", env.saves + "/card.qzkcard"})
                bytes.push_back(f == c.pipe ? Bytes{} : readBytes(f));
            return bytes;
        };
        const std::vector<Bytes> before = others();
        hostMemcardReset();
        MemCardStart();
        const std::string said = withinDeadline([&] {
            testing::internal::CaptureStderr();
            uint8_t piece[128];
            const int32_t read = readResult(piece, GAME_AT + 9984, 128);
            const std::string name(reinterpret_cast<const char*>(piece) + 84);
            std::string out = std::to_string(read) + " " + name + "|" + testing::internal::GetCapturedStderr() + "|";
            const Bytes game = gameBlock(3, "THIRD");
            testing::internal::CaptureStderr();
            int32_t last = writeResult(infoBlock(1, "THIRD").data(), INFO_AT, 256);
            for (int i = 0; i < 78 && last == McErrNone; i++)
                last = writeResult(game.data() + 128 * i, GAME_AT + 9984 + 128 * i, 128);
            return out + std::to_string(last) + "|" + testing::internal::GetCapturedStderr();
        });
        EXPECT_EQ(said, "0 " + std::string(c.reads) + "|" + c.startLog + "|" + std::to_string(c.saved) + "|" + c.saveLog);
        struct stat st;
        EXPECT_EQ(stat(c.pipe.c_str(), &st) == 0 && S_ISFIFO(st.st_mode), c.stays) << "the pipe stays";
        if (c.saved == McErrNone) continue;
        EXPECT_TRUE(others() == before);
    }

    // In the card file's place, the pipe leaves the card without the game's
    // file, and the file cannot be made over it.
    std::filesystem::remove_all(env.saves);
    std::filesystem::create_directories(env.saves);
    const std::string card = env.saves + "/card.qzkcard";
    ASSERT_EQ(0, mkfifo(card.c_str(), 0644));
    hostMemcardReset();
    MemCardStart();
    const std::string said = withinDeadline([&] {
        testing::internal::CaptureStderr();
        const int32_t accepted = MemCardAccept(0);
        const std::string started = testing::internal::GetCapturedStderr();
        CardDirEntry dir;
        int32_t files = -1;
        MemCardGetDirentry(0, "*", &dir, &files, 0, 1);
        testing::internal::CaptureStderr();
        const int32_t created = MemCardCreateFile(0, kName, 4);
        return std::to_string(accepted) + " " + std::to_string(files) + "|" + started + "|" +
               std::to_string(created) + "|" + testing::internal::GetCapturedStderr();
    });
    EXPECT_EQ(said, "1 0|[saves] " + card + readAsMissing + "|" + std::to_string(McErrBlockFull) +
                        "|[saves] cannot write " + card + kPipe + "\n");
    struct stat st;
    EXPECT_TRUE(stat(card.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "the pipe stays";
}

TEST_F(MemcardEmu, TheViewIsValidJsonWithEscapedTexts) {
    // "Jo", a quote, "e" and a line break in the game's own text encoding.
    const char player[] = "\x17\x36\x01\x14\x2c\x02\x01";
    int32_t added = pcPartnerRegister("qzk-test:\x01odd\\", 0);
    ASSERT_EQ(8, added);
    pcPartners[added].unlocked = added + 3;
    createFile();
    Bytes game = gameBlock(1, player);
    game[offsetof(GameState, itemsCard) + 7] = 0;
    game[offsetof(GameState, equippedItemsCard) + 7] = 2;
    gameSealBlock(game.data());
    save(1, game, infoBlock(1, "J"));
    pcPartnersUnregister();
    std::string view = env.saves + "/view/slot1.json";
    std::string cmd = "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                      "print(d['format'], d['slot'], d['sequence'], repr(d['player']), d['mods'], d['modTechs'], "
                      "[p['id'] for p in d['partners']], [i for i in d['inventory'] if i['id'] == 7])\" " +
                      view + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    char out[512] = {};
    size_t n = fread(out, 1, sizeof out - 1, p);
    pclose(p);
    EXPECT_EQ("qzksave-view-v1 1 1 'Jo\"e\\n' [] [] ['qzk-test:\\x01odd\\\\'] [{'id': 7, 'count': 0, 'equipped': 2}]\n",
              std::string(out, n));
    Bytes raw = readBytes(view);
    std::string text(raw.begin(), raw.end());
    EXPECT_NE(std::string::npos, text.find("  \"player\": \"Jo\\\"e\\n\",\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\"id\": \"qzk-test:\\u0001odd\\\\\"")) << text;
}

// The view lists every item held, from the game's first id and last to the
// first and the last id the mods' items have room for.
TEST_F(MemcardEmu, TheViewListsTheItemsAtBothEndsOfTheGamesAndTheModsIds) {
    createFile();
    Bytes game = gameBlock(1, "T");
    game[offsetof(GameState, itemsCard) + 0] = 4;
    game[offsetof(GameState, itemsCard) + GAME_ITEM_COUNT - 1] = 3;
    gameSealBlock(game.data());
    *pcItemCountRef(EXT_ITEM_FIRST) = 1;
    const int32_t last = pcExtItemCapacity() - 1;
    ASSERT_GT(last, EXT_ITEM_FIRST);
    *pcItemCountRef(last) = 2;
    save(1, game, infoBlock(1, "T"));
    pcExtStateReset();
    const std::string cmd = "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                            "print([(i['id'], i['count']) for i in d['inventory']])\" " +
                            env.saves + "/view/slot1.json 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    char out[512] = {};
    const size_t n = fread(out, 1, sizeof out - 1, p);
    pclose(p);
    EXPECT_EQ("[(0, 4), (" + std::to_string(GAME_ITEM_COUNT - 1) + ", 3), (" + std::to_string(EXT_ITEM_FIRST) +
                  ", 1), (" + std::to_string(last) + ", 2)]\n",
              std::string(out, n));
}

const char* flareName(int32_t id) { return id == 450 ? "m:flare" : nullptr; }

TEST_F(MemcardEmu, ASlotsRemapsRunOnceAtItsFirstRead) {
    createFile();
    Bytes game = gameBlock(1, "T");
    uint8_t* skill = game.data() + 1884 + 988 * 1 + 100;
    skill[0] = 450 & 0xFF;
    skill[1] = 450 >> 8;
    gameSealBlock(game.data());
    pcExtStateSetTechHooks(flareName, nullptr);
    save(1, game, infoBlock(1, "T"));
    pcExtStateSetTechHooks(nullptr, nullptr);  // the technique's mod is gone
    hostMemcardReset();
    MemCardStart();
    for (int round = 0; round < 2; round++) {
        testing::internal::CaptureStderr();
        Bytes back(9984);
        for (int i = 0; i < 78; i++) ASSERT_EQ(0, readResult(back.data() + 128 * i, GAME_AT + 9984 + 128 * i, 128));
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(round == 0 ? 2 : 0, std::count(log.begin(), log.end(), '\n')) << log;
        EXPECT_EQ(0, back[1884 + 988 + 100] | back[1884 + 988 + 101]);
        EXPECT_EQ(back[0], gameBlockChecksum(back.data()));
    }
}

}  // namespace
