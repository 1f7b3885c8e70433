#include "pc/memcard_import.h"

#include "fixtures/memcard/memcard_env.h"
#include "pc/libmcrd.h"
#include "pc/memcard_host.h"
#include "pc/save_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utime.h>
#include "qzk_test_paths.h"

namespace {

using namespace memcard_test;

void makeCard(const std::string& out, const char* kind, const char* damaged = "1", const char* extra = "") {
    std::string cmd = std::string("python3 " QZK_SOURCE_DIR "/tests/fixtures/memcard/make_card.py ") + out + " " + kind +
                      " '" + damaged + "' " + extra;
    ASSERT_EQ(0, system(cmd.c_str()));
}

// The player name and sequence number of a slot file, or "" when there is none.
std::string slotSays(const std::string& path) {
    SaveFile f;
    if (saveFileRead(path.c_str(), &f) != SAVE_OK) return "";
    uint32_t seq = 0;
    memcpy(&seq, saveFileFind(&f, "META")->data + 4, 4);
    std::string s = std::string(reinterpret_cast<const char*>(saveFileFind(&f, "GAME")->data) + 84) + "/" +
                    std::to_string(seq) + "/" + std::to_string(saveFileFind(&f, "EXTI")->size);
    saveFileFree(&f);
    return s;
}

TEST(MemcardImport, EveryFormatImportsTheGoodSlotsOfTheEuropeanSave) {
    struct Case {
        const char* kind;
        const char* ext;
    } cases[] = {{"raw", ".mcr"}, {"raw", ".mcd"}, {"dexdrive", ".gme"}, {"pmv", ".vmp"},
                 {"raw", ".srm"}, {"raw", ".MC"},  {"dexdrive", ".mcd"}, {"pmv", ".mcr"}};
    for (const Case& c : cases) {
        MemcardEnv env;
        std::string card = env.import + "/card" + c.ext;
        makeCard(card, c.kind);
        // A slot the card does not fill is removed: the saves become exactly the card's.
        std::filesystem::create_directories(env.saves);
        writeBytes(env.slot(1), Bytes{1, 2, 3});
        char msg[256];
        testing::internal::CaptureStderr();
        ASSERT_EQ(1, hostMemcardImportFile(card.c_str(), msg, sizeof msg)) << c.kind << c.ext << ": " << msg;
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::string("Imported 2 saves from card") + c.ext, msg);
        EXPECT_NE(std::string::npos, log.find("the card holds 1 more Orvandel file(s); only BESLES-08417QZVK-EUR is imported"));
        EXPECT_NE(std::string::npos, log.find("slot 1 of BESLES-08417QZVK-EUR fails the game's own checksum; skipped"));
        EXPECT_NE(std::string::npos, log.find("; the previous saves are in " + env.saves + "/backup/")) << log;
        EXPECT_EQ("EUR0/1/0", slotSays(env.slot(0))) << c.ext;
        EXPECT_EQ("", slotSays(env.slot(1))) << c.ext;
        EXPECT_FALSE(exists(env.slot(1)));
        EXPECT_EQ("EUR2/4/0", slotSays(env.slot(2))) << c.ext;  // the card's last-saved slot is the newest
        EXPECT_EQ("source=" + card + "\nresult=imported\nslots=2\n", std::string(reinterpret_cast<const char*>(readBytes(env.import + "/imported.txt").data()), readBytes(env.import + "/imported.txt").size()));
        // The game now reads the card's save through the emulation.
        MemCardStart();
        CardDirEntry dir;
        int32_t files = 0;
        MemCardGetDirentry(0, "*", &dir, &files, 0, 1);
        EXPECT_EQ(1, files);
        EXPECT_EQ("BESLES-08417QZVK-EUR", std::string(dir.name, 20));
    }
}

TEST(MemcardImport, RefusalsLeaveTheSavesAloneAndSayWhy) {
    MemcardEnv env;
    std::filesystem::create_directories(env.saves);
    writeBytes(env.slot(0), Bytes{9});
    std::string noMc = env.import + "/nomc.mcr", odd = env.import + "/odd.mcr", empty = env.import + "/empty.mcd",
                bad = env.import + "/bad.mcd";
    writeBytes(noMc, Bytes(131072, 0));
    writeBytes(odd, Bytes(131073, 0));
    makeCard(empty, "raw", "", "no-save");
    makeCard(bad, "raw", "0,1,2");
    struct Case {
        std::string path;
        const char* msg;
    } cases[] = {
        {env.import + "/gone.mcr", "Card file not found: gone.mcr"},
        {noMc, "nomc.mcr is not a PS1 memory card (128 KB .mcr/.mcd)"},
        {odd, "odd.mcr is not a PS1 memory card (128 KB .mcr/.mcd)"},
        {empty, "No Orvandel save on empty.mcd"},
        {bad, "The saves on bad.mcd are damaged (checksum)"},
    };
    for (const Case& c : cases) {
        char msg[256];
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, hostMemcardImportFile(c.path.c_str(), msg, sizeof msg));
        testing::internal::GetCapturedStderr();
        EXPECT_STREQ(c.msg, msg);
        EXPECT_EQ(Bytes{9}, readBytes(env.slot(0))) << c.path;
        EXPECT_FALSE(exists(env.saves + "/backup"));
    }
    const char* why = nullptr;
    uint8_t out[131072];
    Bytes wrong(131072 + 3904, 0);
    EXPECT_EQ(0, cardImageNormalize(wrong.data(), wrong.size(), out, &why));
    EXPECT_STREQ("not a PS1 memory card (no MC header)", why);
    EXPECT_EQ(0, cardImageRead(odd.c_str(), out, &why));
    EXPECT_STREQ("wrong size (a PS1 card is 128 KB)", why);
}

// A directory name takes all 20 bytes of its field without a terminator; what
// follows it in the frame must not count as part of the name.
TEST(MemcardImport, TheRegionIsReadFromTheNameFieldOnly) {
    MemcardEnv env;
    std::string card = env.import + "/tail.mcr";
    makeCard(card, "raw");
    Bytes raw = readBytes(card);
    memcpy(raw.data() + 128 + 30, "-EUR", 4);  // after the US file's name in directory frame 1
    writeBytes(card, raw);
    char msg[256];
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, hostMemcardImportFile(card.c_str(), msg, sizeof msg));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("only BESLES-08417QZVK-EUR is imported")) << log;
    EXPECT_EQ("EUR0/1/0", slotSays(env.slot(0)));
}

TEST(MemcardImport, TheFirstStartImportsOnceAndLeavesAMarker) {
    MemcardEnv env;
    std::string card = env.root + "/mine.mcd";
    makeCard(card, "raw");
    setenv("QZK_MEMCARD", card.c_str(), 1);
    MemCardStart();
    testing::internal::CaptureStderr();
    MemCardAccept(0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ("EUR0/1/0", slotSays(env.slot(0)));
    EXPECT_EQ("EUR2/4/0", slotSays(env.slot(2)));
    EXPECT_TRUE(exists(env.root + "/imported.txt"));
    uint8_t info[256];
    int32_t cmd, result;
    MemCardReadFile(0, "BESLES-08417QZVK-EUR", info, 512, 256);
    MemCardSync(0, &cmd, &result);
    EXPECT_EQ(0, result);
    EXPECT_EQ(2, info[1]);  // the info of the newest slot, the card's own
}

TEST(MemcardImport, CandidatesAreNewestFirstThenByPathAndBackupsNeverOverwrite) {
    MemcardEnv env;
    const char* names[] = {"b.mcr", "a.gme", "c.srm", "skip.txt"};
    for (const char* n : names) makeCard(env.import + "/" + n, "raw");
    writeBytes(env.import + "/small.mcr", Bytes(1000, 0));
    struct utimbuf old = {1000000, 1000000}, same = {2000000, 2000000};
    utime((env.import + "/c.srm").c_str(), &old);
    utime((env.import + "/a.gme").c_str(), &same);
    utime((env.import + "/b.mcr").c_str(), &same);
    char found[8][CARD_IMAGE_PATH];
    ASSERT_EQ(3, cardImageFind(found, 8));
    EXPECT_EQ(env.import + "/a.gme", found[0]);
    EXPECT_EQ(env.import + "/b.mcr", found[1]);
    EXPECT_EQ(env.import + "/c.srm", found[2]);
    EXPECT_EQ(1, cardImageHasExt("x.VmP"));
    EXPECT_EQ(0, cardImageHasExt(".mcd"));

    char msg[256];
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, hostMemcardImportNow(msg, sizeof msg));
    EXPECT_STREQ("Imported 2 saves from a.gme", msg);
    EXPECT_FALSE(exists(env.saves + "/backup"));  // nothing to back up yet
    EXPECT_EQ(1, hostMemcardImportNow(msg, sizeof msg));
    EXPECT_EQ(1, hostMemcardImportNow(msg, sizeof msg));
    testing::internal::GetCapturedStderr();
    int backups = 0;
    for (auto& e : std::filesystem::directory_iterator(env.saves + "/backup")) {
        EXPECT_TRUE(exists(e.path().string() + "/slot0.qzksave"));
        backups++;
    }
    EXPECT_EQ(2, backups);
}

}  // namespace
