#include "pc/memcard_import.h"

#include "fixtures/child_deadline.h"
#include "fixtures/export_disc.h"
#include "fixtures/memcard/memcard_env.h"
#include "fixtures/program_run.h"
#include "pc/libmcrd.h"
#include "pc/memcard_host.h"
#include "pc/save_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include "qzk_test_paths.h"

namespace {

// Every rename, fsync and unlink of this program passes through the
// definitions below. Armed (gKillAt above 0), the call of that number from
// the arming is never made: the process is killed there, and leaves what a
// kill between two steps of a write leaves.
std::atomic<int> gCalls{0}, gKillAt{0};

void stepOrKill() {
    if (gKillAt.load() > 0 && ++gCalls == gKillAt.load()) raise(SIGKILL);
}

template <typename Fn> Fn* systemCall(const char* name) { return reinterpret_cast<Fn*>(dlsym(RTLD_NEXT, name)); }

}  // namespace

extern "C" int rename(const char* from, const char* to) noexcept {
    static auto* real = systemCall<int(const char*, const char*)>("rename");
    stepOrKill();
    return real(from, to);
}

extern "C" int fsync(int fd) {
    static auto* real = systemCall<int(int)>("fsync");
    stepOrKill();
    return real(fd);
}

extern "C" int unlink(const char* path) noexcept {
    static auto* real = systemCall<int(const char*)>("unlink");
    stepOrKill();
    return real(path);
}

namespace {

using namespace memcard_test;

void makeCard(const std::string& out, const char* kind, const char* damaged = "1", const char* extra = "") {
    std::string cmd = std::string("/usr/bin/python3 " QZK_SOURCE_DIR "/tests/fixtures/memcard/make_card.py ") + out + " " + kind +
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

// An import by the player over a save of the player's own in slot 0 (one
// byte, 9): the result, the message shown and the log.
struct ImportSeen {
    int result;
    std::string msg, log;
};
ImportSeen importOverOwnSave(const MemcardEnv& env, const std::string& card) {
    std::filesystem::create_directories(env.saves);
    writeBytes(env.slot(0), Bytes{9});
    char msg[256];
    testing::internal::CaptureStderr();
    const int result = hostMemcardImportFile(card.c_str(), msg, sizeof msg);
    return ImportSeen{result, msg, testing::internal::GetCapturedStderr()};
}

// A raw card of the import folder whose saves are all good: its path, and its bytes in raw.
std::string plainCard(const MemcardEnv& env, Bytes* raw) {
    const std::string card = env.import + "/card.mcd";
    makeCard(card, "raw", "");
    *raw = readBytes(card);
    return card;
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

// What makes a game image a save: any byte of its data (bytes 4 to 9923)
// set, and no bit in the data's XOR that the stored checksum (byte 0) lacks,
// as the game's own load screen accepts it. An all-zero image is an empty
// slot: a card of nothing else is refused as holding no saved game, and
// beside saves it is passed over without a word. An image with only its
// checksum byte set is a damaged one, not an empty one.
TEST(MemcardImport, AnAllZeroImageIsAnEmptySlotAndTheChecksumDecidesTheRest) {
    struct Case {
        const char* slots;  // the builder's list of the European save's odd images
        int imported;
        const char* msg;
        const char* says[3];  // what each slot file holds afterwards
        const char* failed;   // the slots the log calls damaged
    } cases[] = {
        {"0:blank,1:blank,2:blank", 0, "card.mcd holds no saved game", {"kept", "", ""}, ""},
        {"1:blank", 1, "Imported 2 saves from card.mcd", {"EUR0/1/0", "", "EUR2/4/0"}, ""},
        {"0:head,1:blank,2:blank", 0, "The saves on card.mcd are damaged (checksum)", {"kept", "", ""}, "0"},
        {"0:wide,1:tail", 1, "Imported 3 saves from card.mcd", {"EUR0/1/0", "/2/0", "EUR2/4/0"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slots);
        MemcardEnv env;
        const std::string card = env.import + "/card.mcd";
        makeCard(card, "raw", c.slots);
        const ImportSeen seen = importOverOwnSave(env, card);
        EXPECT_EQ(c.imported, seen.result);
        EXPECT_EQ(c.msg, seen.msg);
        const std::string& log = seen.log;
        for (int k = 0; k < 3; k++) {
            if (std::string(c.says[k]) == "kept") EXPECT_EQ(Bytes{9}, readBytes(env.slot(k))) << k;
            else EXPECT_EQ(c.says[k], slotSays(env.slot(k))) << k;
            const bool failed = std::string(c.failed).find(char('0' + k)) != std::string::npos;
            EXPECT_EQ(failed, log.find("slot " + std::to_string(k) + " of BESLES-08417QZVK-EUR fails the game's own "
                                       "checksum; skipped") != std::string::npos)
                << k << "\n" << log;
        }
        EXPECT_EQ(c.imported != 0, exists(env.saves + "/backup"));
    }
}

// The save file's size in its directory frame bounds what is read: the
// header, icons and info block (768 bytes here) must fit, and each game image
// is taken only when all of it does. A header without icon frames is no save
// file, and a deleted save is passed over for the live one. Each refusal
// names the card and leaves the player's saves alone.
TEST(MemcardImport, TheSaveFilesSizeHeaderAndStateBoundWhatIsTaken) {
    enum { EUR_FRAME = 6 * 128, EUR_BODY = 6 * 8192, IMAGES_END = 512 + 256 + 3 * 9984 };
    struct Case {
        const char* label;
        uint32_t size;     // the directory frame's, 0 to leave the card's own
        uint8_t iconByte;  // the header's byte 2, 0 to leave it
        uint8_t state;     // the directory frame's state, 0 to leave it
        int imported;
        const char* msg;
        const char* logLine;
        const char* slot0;  // what slot 0 holds afterwards, null for the player's own save
    } cases[] = {
        {"the info block cut by a byte", 767, 0, 0, 0, "The Orvandel save on card.mcd is damaged",
         "BESLES-08417QZVK-EUR on the card is too short; nothing imported", nullptr},
        {"the info block and not a byte more", 768, 0, 0, 0, "card.mcd holds no saved game",
         "slot 0 of BESLES-08417QZVK-EUR is cut short; skipped", nullptr},
        {"the last image cut by a byte", IMAGES_END - 1, 0, 0, 1, "Imported 2 saves from card.mcd",
         "slot 2 of BESLES-08417QZVK-EUR is cut short; skipped", "EUR0/1/0"},
        {"the last image ending the file", IMAGES_END, 0, 0, 1, "Imported 3 saves from card.mcd", nullptr, "EUR0/1/0"},
        {"no icon frames", 0, 0x10, 0, 0, "The Orvandel save on card.mcd is damaged",
         "BESLES-08417QZVK-EUR on the card has no valid header; nothing imported", nullptr},
        {"the European save deleted", 0, 0, 0xA1, 1, "Imported 3 saves from card.mcd", nullptr, "USA0/1/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MemcardEnv env;
        Bytes raw;
        const std::string card = plainCard(env, &raw);
        ASSERT_EQ('Q', raw[EUR_FRAME + 10 + 12]);  // the European save's first frame
        if (c.size)
            for (int i = 0; i < 3; i++) raw[EUR_FRAME + 4 + i] = uint8_t(c.size >> (8 * i));
        if (c.iconByte) raw[EUR_BODY + 2] = c.iconByte;
        if (c.state) raw[EUR_FRAME] = c.state;
        writeBytes(card, raw);
        const ImportSeen seen = importOverOwnSave(env, card);
        EXPECT_EQ(c.imported, seen.result);
        EXPECT_EQ(c.msg, seen.msg);
        if (c.logLine) EXPECT_NE(std::string::npos, seen.log.find(c.logLine)) << seen.log;
        else EXPECT_EQ(std::string::npos, seen.log.find("is cut short")) << seen.log;
        if (c.slot0) EXPECT_EQ(c.slot0, slotSays(env.slot(0)));
        else EXPECT_EQ(Bytes{9}, readBytes(env.slot(0)));
    }
}

// A save's blocks are read along its chain in the card's directory: a chain
// that comes back to a block it passed, or names a block past the card's 15,
// would be read along the wrong blocks. Such a save is refused by a line
// naming the card and the save, and the next save in the order of regions is
// imported in its place; a card holding no other is refused, the player's
// saves left alone. A broken chain of a save passed over says nothing.
TEST(MemcardImport, ABlockChainThatLoopsOrLeavesTheCardIsRefusedNamingTheSave) {
    // The European save's blocks are 6, 9, 7, 12; the US save's 1 to 4.
    struct Case {
        const char* label;
        int frame;      // the directory frame whose next block is changed
        uint16_t next;  // the next block's index (block - 1)
        bool usDeleted;
        int imported;
        const char* msg;
        const char* fault;  // after "the block chain of <save> ", null for none
        const char* slot0;  // what slot 0 holds afterwards, null for the player's own save
    } cases[] = {
        {"a loop back to the second block", 7, 8, false, 1, "Imported 3 saves from card.mcd",
         "BESLES-08417QZVK-EUR loops: block 7 leads back to block 9", "USA0/1/0"},
        {"a block that leads to itself", 6, 5, false, 1, "Imported 3 saves from card.mcd",
         "BESLES-08417QZVK-EUR loops: block 6 leads back to block 6", "USA0/1/0"},
        {"the block after the card's last", 9, 15, false, 1, "Imported 3 saves from card.mcd",
         "BESLES-08417QZVK-EUR leaves the card's blocks: block 9 names block 16 next, and a card has 15", "USA0/1/0"},
        {"a block far past the card", 12, 0x1234, false, 1, "Imported 3 saves from card.mcd",
         "BESLES-08417QZVK-EUR leaves the card's blocks: block 12 names block 4661 next, and a card has 15",
         "USA0/1/0"},
        {"a loop and no other save", 7, 8, true, 0, "The Orvandel save on card.mcd is damaged",
         "BESLES-08417QZVK-EUR loops: block 7 leads back to block 9", nullptr},
        {"the last block, its chain's end", 12, 0xFFFF, false, 1, "Imported 3 saves from card.mcd", nullptr, "EUR0/1/0"},
        {"a loop in the save passed over", 3, 0, false, 1, "Imported 3 saves from card.mcd", nullptr, "EUR0/1/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MemcardEnv env;
        Bytes raw;
        const std::string card = plainCard(env, &raw);
        raw[c.frame * 128 + 8] = uint8_t(c.next);
        raw[c.frame * 128 + 9] = uint8_t(c.next >> 8);
        if (c.usDeleted) raw[128] = 0xA1;
        writeBytes(card, raw);
        const ImportSeen seen = importOverOwnSave(env, card);
        EXPECT_EQ(c.imported, seen.result);
        EXPECT_EQ(c.msg, seen.msg);
        if (c.fault)
            EXPECT_NE(std::string::npos, seen.log.find(card + ": the block chain of " + c.fault +
                                                       "; that save is not imported\n"))
                << seen.log;
        else
            EXPECT_EQ(std::string::npos, seen.log.find("block chain")) << seen.log;
        if (c.slot0) EXPECT_EQ(c.slot0, slotSays(env.slot(0)));
        else EXPECT_EQ(Bytes{9}, readBytes(env.slot(0)));
    }
}

// A card named by QZK_MEMCARD, or offered to the player's import, that is a
// named pipe is refused at once, naming it: opening a pipe waits for a writer.
TEST(MemcardImport, APipeInPlaceOfTheCardIsRefusedAtOnceNamingIt) {
    MemcardEnv env;
    const std::string fifo = env.root + "/pipe.mcd";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    const std::string said = withinDeadline([&] {
        setenv("QZK_MEMCARD", fifo.c_str(), 1);
        MemCardStart();
        testing::internal::CaptureStderr();
        MemCardAccept(0);
        char msg[256] = "";
        const int imported = hostMemcardImportFile(fifo.c_str(), msg, sizeof msg);
        return testing::internal::GetCapturedStderr() + "|" + std::to_string(imported) + "|" + msg;
    });
    const std::string line = fifo + " is not a PS1 memory card image (the file cannot be opened: Is a named pipe, not "
                                    "a file); nothing to import\n";
    const size_t first = said.find(line);
    EXPECT_NE(std::string::npos, first) << said;
    EXPECT_NE(std::string::npos, said.find(line, first + 1)) << "the player's import says it too\n" << said;
    EXPECT_NE(std::string::npos, said.find("|0|pipe.mcd is not a PS1 memory card (128 KB .mcr/.mcd)")) << said;
}

// A player's import over saves where a named pipe stands: one in the place
// of a file the import backs up stops it before anything changes, the file
// it could not back up named with what it is; one in the place of the view
// of a slot the card does not fill is left, and said, where a file there
// would be removed. Nothing waits on the pipe, and it stays.
TEST(MemcardImport, APipeAmongTheSavesIsNeitherImportedOverNorRemoved) {
    const std::string kPipe = ": Is a named pipe, not a file";
    const struct Case {
        const char* pipe;  // in the saves folder
        int imported;
        const char* msg;
        const char* said;  // after "[saves] <the pipe>"
    } cases[] = {
        {"slot1.qzksave", 0, "Could not back up the current saves; nothing changed", ""},
        {"slot2.qzksave.bak", 0, "Could not back up the current saves; nothing changed", ""},
        {"view/slot1.json", 1, "Imported 2 saves from card.mcd", "; it is left as it is\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pipe);
        MemcardEnv env;
        Bytes raw;
        const std::string card = plainCard(env, &raw), pipe = env.saves + "/" + c.pipe;
        makeCard(card, "raw");  // slot 1 of the card fails its checksum: the import leaves it empty
        std::filesystem::create_directories(env.saves + "/view");
        ASSERT_EQ(0, mkfifo(pipe.c_str(), 0644));
        const std::string seen = withinDeadline([&] {
            ImportSeen s = importOverOwnSave(env, card);
            return std::to_string(s.result) + "|" + s.msg + "|" + s.log;
        });
        EXPECT_EQ(seen.substr(0, seen.find('|', 2) + 1), std::to_string(c.imported) + "|" + c.msg + "|") << seen;
        if (c.imported) {
            EXPECT_NE(seen.find("[saves] " + pipe + kPipe + c.said), std::string::npos) << seen;
            EXPECT_EQ("EUR0/1/0", slotSays(env.slot(0)));
        } else {
            const size_t at = seen.find("[saves] cannot back up " + pipe + " in " + env.saves + "/backup/");
            EXPECT_NE(at, std::string::npos) << seen;
            EXPECT_EQ(seen.substr(seen.find(kPipe, at), kPipe.size() + 1), kPipe + "\n") << seen;
            EXPECT_EQ(Bytes{9}, readBytes(env.slot(0))) << "nothing changed";
        }
        struct stat st;
        EXPECT_TRUE(stat(pipe.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "the pipe stays";
    }
}

// A player's import over a save the system will not open (a link that leads
// back to itself: refused as a permission would be, and so even as root):
// the backup cannot copy it, so the import stops before anything changes,
// naming the file and why, whether the player's own save is beside it or it
// is the only one. The save stays as it was.
TEST(MemcardImport, ASaveThatCannotBeOpenedStopsTheImportNamingIt) {
    const struct Case {
        const char* what;
        const char* loop;  // in the saves folder, a link to itself
        bool ownSave;      // the player's save in slot 0 beside it
    } cases[] = {
        {"beside the player's own save", "slot1.qzksave", true},
        {"the only save", "slot0.qzksave", false},
        {"a .bak", "slot2.qzksave.bak", true},
        {"the card file", "card.qzkcard", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemcardEnv env;
        Bytes raw;
        const std::string card = plainCard(env, &raw), loop = env.saves + "/" + c.loop;
        std::filesystem::create_directories(env.saves);
        if (c.ownSave) writeBytes(env.slot(0), Bytes{9});
        ASSERT_EQ(0, symlink(c.loop, loop.c_str()));
        char msg[256];
        testing::internal::CaptureStderr();
        const int result = hostMemcardImportFile(card.c_str(), msg, sizeof msg);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0);
        EXPECT_STREQ(msg, "Could not back up the current saves; nothing changed");
        const size_t at = log.find("[saves] cannot back up " + loop + " in " + env.saves + "/backup/");
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.substr(log.find(": ", at + 24)), ": Too many levels of symbolic links\n[saves] import of " + card +
                                                        " refused: Could not back up the current saves; nothing changed\n")
            << log;
        char target[64] = "";
        EXPECT_EQ(readlink(loop.c_str(), target, sizeof target - 1), (ssize_t)strlen(c.loop)) << "the link stays";
        EXPECT_STREQ(target, c.loop);
        if (c.ownSave) {
            EXPECT_EQ(Bytes{9}, readBytes(env.slot(0))) << "nothing changed";
        }
        for (int k = 0; k < MC_SLOTS; k++) {
            if (c.ownSave && k == 0) continue;
            struct stat st;
            EXPECT_TRUE(lstat(env.slot(k).c_str(), &st) != 0 || S_ISLNK(st.st_mode)) << "no save written in slot " << k;
        }
    }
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

// An import killed at each of its steps (before each rename, fsync and unlink
// it makes, in turn, until one runs to its end) and a start after it: the
// saves are the card's, every one, with its card file and the marker, and
// no note or temporary file is left; what the start finished is said, each
// file once. A player's import killed before its note is written has not
// begun: the player's own saves are as they were.
TEST(MemcardImport, AnImportKilledAtAnyStepIsFinishedByTheNextStart) {
    Bytes raw;
    {
        MemcardEnv env;
        // Slots 0 and 2 of its save are good, slot 1 fails its checksum.
        makeCard(env.import + "/card.mcd", "raw");
        raw = readBytes(env.import + "/card.mcd");
    }
    for (const bool player : {false, true}) {
        int step = 1;
        for (;; step++) {
            SCOPED_TRACE(std::string(player ? "the player's import" : "the first start's import") +
                         " killed at step " + std::to_string(step));
            MemcardEnv env;
            const std::string card = env.import + "/card.mcd";
            const std::string marker = env.import + "/imported.txt", note = env.saves + "/importing.txt";
            writeBytes(card, raw);
            if (player) {
                std::filesystem::create_directories(env.saves);
                writeBytes(env.slot(0), Bytes{9});
                writeBytes(env.slot(1), Bytes{8});
            }
            const int signal = exportKilledRun([&] {
                gCalls = 0;
                gKillAt = step;
                char msg[256];
                MemCardStart();
                if (player) hostMemcardImportFile(card.c_str(), msg, sizeof msg);
                else MemCardAccept(0);
                gKillAt = 0;
            });
            if (signal == 0) break;
            ASSERT_EQ(signal, SIGKILL);
            const bool begun = exists(note);
            auto temporaries = [&] {
                std::vector<std::string> left;
                for (const std::string& dir : {env.saves, env.import})
                    if (exists(dir))
                        for (const auto& e : std::filesystem::directory_iterator(dir))
                            if (e.path().extension() == ".tmp") left.push_back(e.path().string());
                return left;
            };
            const std::vector<std::string> left = temporaries();

            hostMemcardReset();
            MemCardStart();
            testing::internal::CaptureStderr();
            MemCardAccept(0);
            const std::string log = testing::internal::GetCapturedStderr();
            if (player && !begun) {
                EXPECT_EQ(Bytes{9}, readBytes(env.slot(0))) << log;
                EXPECT_EQ(Bytes{8}, readBytes(env.slot(1))) << log;
            } else {
                EXPECT_EQ("EUR0/1/0", slotSays(env.slot(0))) << log;
                EXPECT_FALSE(exists(env.slot(1))) << log;
                EXPECT_EQ("EUR2/4/0", slotSays(env.slot(2))) << log;
                SaveFile f;
                EXPECT_EQ(SAVE_OK, saveFileRead((env.saves + "/card.qzkcard").c_str(), &f)) << log;
                saveFileFree(&f);
                const Bytes m = readBytes(marker);
                EXPECT_EQ("source=" + card + "\nresult=imported\nslots=2\n", std::string(m.begin(), m.end())) << log;
            }
            EXPECT_FALSE(exists(note)) << log;
            EXPECT_EQ(temporaries(), std::vector<std::string>{}) << log;
            const size_t cutOff = timesIn(log, "the import of " + card + " was cut off before its end");
            EXPECT_EQ(cutOff, begun ? 1u : 0u) << log;
            for (const std::string& tmp : left) EXPECT_EQ(timesIn(log, tmp), 1u) << tmp << " is said once\n" << log;
        }
        // The import has steps enough for the kills to fall between its writes.
        EXPECT_GT(step, 10) << (player ? "the player's import" : "the first start's import");
    }
}

// The note of an import that a kill cut off, at a start that cannot finish
// it: the card it names is gone or is no card, or it names no card; or what
// stands at its name is no note at all (a folder, a pipe). The start says so
// once, naming the file and what it is, without waiting on a pipe, keeps the
// saves as the import left them, and removes a note it could read (what is
// no file is left, and said again at the next start). Where no note can be
// written, no import begins.
TEST(MemcardImport, ANoteThatCannotBeFinishedIsSaidOnceAndTheSavesKept) {
    const struct Case {
        const char* what;
        const char* note;  // its text, "@" standing for the test's folder; "folder" or "pipe" in its place
        const char* said;  // after "[saves] ", "@" the test's folder and "<note>" the note's path
        bool kept;
    } cases[] = {
        {"the card is gone", "player=0\nsource=@/gone.mcd\n",
         "@/gone.mcd cannot be imported again (card file not found): the saves the cut-off import wrote are kept, "
         "and the card's others are not imported\n",
         false},
        {"the card is no card", "player=1\nsource=@/one-byte.mcd\n",
         "@/one-byte.mcd cannot be imported again (not a memory card): the saves the cut-off import wrote are "
         "kept, and the card's others are not imported\n",
         false},
        {"no card named", "player=2\nsource=@/one-byte.mcd\n",
         "<note> is not the note of an import this program began; it is removed\n", false},
        {"a note cut short", "player=0\nsource=@/one-byte.mcd",
         "<note> is not the note of an import this program began; it is removed\n", false},
        {"a folder as the note", "folder",
         "<note>: Is a directory; it is not the note of an import this program began, and is left as it is\n", true},
        {"a pipe as the note", "pipe",
         "<note>: Is a named pipe, not a file; it is not the note of an import this program began, and is left as "
         "it is\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemcardEnv env;
        const std::string note = env.saves + "/importing.txt";
        auto fill = [&](std::string text) {
            for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, env.root);
            for (size_t at; (at = text.find("<note>")) != std::string::npos;) text.replace(at, 6, note);
            return text;
        };
        std::filesystem::create_directories(env.saves);
        writeBytes(env.slot(0), Bytes{9});
        writeBytes(env.root + "/one-byte.mcd", Bytes{1});
        const std::string odd = c.note;
        if (odd == "folder") {
            std::filesystem::create_directories(note);
        } else if (odd == "pipe") {
            ASSERT_EQ(0, mkfifo(note.c_str(), 0644));
        } else {
            const std::string text = fill(c.note);
            writeBytes(note, Bytes(text.begin(), text.end()));
        }
        const std::string log = withinDeadline([&] {
            MemCardStart();
            testing::internal::CaptureStderr();
            MemCardAccept(0);
            return testing::internal::GetCapturedStderr();
        });
        EXPECT_EQ(timesIn(log, "[saves] " + fill(c.said)), 1u) << log;
        EXPECT_EQ(timesIn(log, note), c.kept || c.said[0] == '<' ? 1u : 0u) << log;
        EXPECT_EQ(exists(note), c.kept);
        EXPECT_EQ(Bytes{9}, readBytes(env.slot(0))) << "the saves are kept";
        if (!c.kept) continue;
        const std::string card = env.import + "/card.mcd";
        makeCard(card, "raw");
        char msg[256];
        const std::string refused = withinDeadline([&] {
            testing::internal::CaptureStderr();
            const int result = hostMemcardImportFile(card.c_str(), msg, sizeof msg);
            return std::to_string(result) + "|" + msg + "|" + testing::internal::GetCapturedStderr();
        });
        const std::string kind = odd == "pipe" ? "Is a named pipe, not a file" : "Is a directory",
                          fault = "Could not write " + note + ": " + kind + "; nothing changed";
        EXPECT_EQ(refused.substr(0, refused.find('|', 2) + 1), "0|" + fault + "|") << refused;
        EXPECT_EQ(timesIn(refused, "[saves] import of " + card + " refused: " + fault + "\n"), 1u) << refused;
        EXPECT_EQ(Bytes{9}, readBytes(env.slot(0))) << "nothing changed";
    }
}

// A note of an import cut off under an earlier version names the card
// alone, not what each save held: the start that finishes it fills only the
// slots with no save from the card, keeps the one there and says so once.
TEST(MemcardImport, ANoteOfAnEarlierVersionFillsOnlyMissingSlots) {
    MemcardEnv env;
    const std::string card = env.import + "/card.mcd", note = env.saves + "/importing.txt";
    makeCard(card, "raw");
    std::filesystem::create_directories(env.saves);
    writeBytes(env.slot(0), Bytes{9});
    const std::string text = "player=0\nsource=" + card + "\n";
    writeBytes(note, Bytes(text.begin(), text.end()));
    MemCardStart();
    testing::internal::CaptureStderr();
    MemCardAccept(0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Bytes{9}, readBytes(env.slot(0))) << log;
    EXPECT_EQ("EUR2/4/0", slotSays(env.slot(2))) << log;
    EXPECT_EQ(timesIn(log, "[saves] " + env.slot(0) + " is kept, and the card's slot 0 is not written over it: the "
                                 "note of the cut-off import of " + card + ", from an earlier version, does not say "
                                 "what the import wrote, so only what is missing is filled from the card\n"),
              1u)
        << log;
    EXPECT_FALSE(exists(note)) << log;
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
