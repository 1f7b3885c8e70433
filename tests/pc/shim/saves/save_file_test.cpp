#include "pc/save_file.h"

#include "fixtures/child_deadline.h"
#include "pc/shim/codec_tools.h"
#include "pc/checksum.h"
#include "shared/le_bytes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using codec_test::Bytes;
using codec_test::TempDir;

Bytes encode(const SaveFile& f) {
    Bytes out(saveFileEncode(&f, nullptr, 0));
    EXPECT_EQ(out.size(), saveFileEncode(&f, out.data(), out.size()));
    return out;
}

void fixCrc(Bytes& b) { leSet32(&b[b.size() - 4], crc32Of(b.data(), b.size() - 4)); }

Bytes sample(const char* text) {
    SaveFile f = {};
    saveFileAdd(&f, "GAME", text, uint32_t(strlen(text)));
    saveFileAdd(&f, "NONE", nullptr, 0);
    saveFileAdd(&f, "INFO", "xy", 2);
    return encode(f);
}

std::string readText(const std::string& path) {
    SaveFile f;
    if (saveFileRead(path.c_str(), &f) != SAVE_OK) return "<unreadable>";
    const SaveSection* s = saveFileFind(&f, "GAME");
    std::string text = s ? std::string(reinterpret_cast<const char*>(s->data), s->size) : "<no GAME>";
    saveFileFree(&f);
    return text;
}

TEST(SaveFile, EmptyContainerMatchesAnIndependentCrc) {
    TempDir dir;
    SaveFile f = {};
    Bytes b = encode(f);
    ASSERT_EQ(28u, b.size());
    codec_test::writeFile(dir.file("empty"), b);
    std::string out;
    std::string py = "import sys,zlib,struct; d=open(sys.argv[1],'rb').read(); "
                     "assert len(d)==28 and d[:8]==b'QZKSAVE\\0'; "
                     "assert struct.unpack('<5I',d[8:28])==(1,1,0,28,zlib.crc32(d[:24])), d.hex()";
    EXPECT_EQ(0, codec_test::run("python3 -c \"" + py + "\" " + dir.file("empty"), &out)) << out;
}

TEST(SaveFile, SectionsComeBackInOrderWithZeroSizedOnes) {
    Bytes b = sample("hello");
    EXPECT_EQ(28u + 8 + 5 + 8 + 8 + 2, b.size());
    SaveFile d;
    ASSERT_EQ(SAVE_OK, saveFileDecode(b.data(), b.size(), &d));
    ASSERT_EQ(3, d.count);
    EXPECT_EQ(0, memcmp(d.sec[1].tag, "NONE", 4));
    EXPECT_EQ(0u, d.sec[1].size);
    EXPECT_EQ(0, memcmp(saveFileFind(&d, "INFO")->data, "xy", 2));
    EXPECT_EQ(nullptr, saveFileFind(&d, "EXTI"));
}

TEST(SaveFile, DamagedContainersAreRefusedWithTheirOwnError) {
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
        int want;
    } cases[] = {
        {"27 bytes", [](Bytes& b) { b.resize(27); }, SAVE_CUT_SHORT},
        {"magic", [](Bytes& b) { b[0] = 'X'; }, SAVE_NOT_QZKSAVE},
        {"format 3 with a right CRC", [](Bytes& b) { leSet32(&b[8], 3); fixCrc(b); }, SAVE_NEWER_FORMAT},
        {"format 2 is read", [](Bytes& b) { leSet32(&b[8], 2); fixCrc(b); }, SAVE_OK},
        {"length one larger", [](Bytes& b) { leSet32(&b[20], uint32_t(b.size() + 1)); }, SAVE_CUT_SHORT},
        {"length one smaller", [](Bytes& b) { leSet32(&b[20], uint32_t(b.size() - 1)); }, SAVE_TOO_LONG},
        {"100 zero bytes added", [](Bytes& b) { b.resize(b.size() + 100); }, SAVE_TOO_LONG},
        {"a data byte", [](Bytes& b) { b[33] ^= 1; }, SAVE_CHECKSUM},
        {"33 sections", [](Bytes& b) { leSet32(&b[16], 33); fixCrc(b); }, SAVE_BAD_SECTIONS},
        {"a size past the CRC", [](Bytes& b) { leSet32(&b[28], 0xFFFFFFF0u); fixCrc(b); }, SAVE_BAD_SECTIONS},
        {"one section fewer than stored", [](Bytes& b) { leSet32(&b[16], 2); fixCrc(b); }, SAVE_BAD_SECTIONS},
        {"one section more than stored", [](Bytes& b) { leSet32(&b[16], 4); fixCrc(b); }, SAVE_BAD_SECTIONS},
    };
    for (const Case& c : cases) {
        Bytes b = sample("hello");
        c.damage(b);
        SaveFile d;
        EXPECT_EQ(c.want, saveFileDecode(b.data(), b.size(), &d)) << c.what;
        if (c.want != SAVE_OK) {
            EXPECT_EQ(0, d.count) << c.what;
        }
    }
    EXPECT_STREQ("newer format", saveFileErrorName(SAVE_NEWER_FORMAT));
    EXPECT_STREQ("not a file", saveFileErrorName(SAVE_NOT_FILE));
    EXPECT_STREQ("too large", saveFileErrorName(SAVE_TOO_LARGE));
    EXPECT_STREQ("cannot be read", saveFileErrorName(SAVE_UNREADABLE));
    EXPECT_STREQ("too long", saveFileErrorName(SAVE_TOO_LONG));
    EXPECT_STREQ("?", saveFileErrorName(-12));
}

TEST(SaveFile, TheThirtyThirdSectionIsDroppedWithALine) {
    SaveFile f = {};
    for (int i = 0; i < 32; i++) ASSERT_EQ(1, saveFileAdd(&f, "ABCD", "z", 1));
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, saveFileAdd(&f, "LAST", "z", 1));
    EXPECT_EQ("[saves] section LAST dropped: the save already holds 32 sections (the most a file takes)\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(32, f.count);
    SaveFile d;
    Bytes b = encode(f);
    EXPECT_EQ(SAVE_OK, saveFileDecode(b.data(), b.size(), &d));
}

TEST(SaveFile, WritesKeepTheLastGoodFileAsBackup) {
    TempDir dir;
    const std::string p = dir.file("slot0.qzksave");
    SaveFile f = {};
    saveFileAdd(&f, "GAME", "one", 3);
    ASSERT_EQ(SAVE_OK, saveFileWrite(p.c_str(), &f));
    EXPECT_FALSE(codec_test::run("test -e " + p + ".bak") == 0);
    f.sec[0].data = reinterpret_cast<const uint8_t*>("two");
    ASSERT_EQ(SAVE_OK, saveFileWrite(p.c_str(), &f));
    EXPECT_EQ("two", readText(p));
    EXPECT_EQ("one", readText(p + ".bak"));
    EXPECT_FALSE(codec_test::run("test -e " + p + ".tmp") == 0);

    // A damaged current file is not moved over the good backup.
    codec_test::writeFile(p, std::string("garbage"));
    f.sec[0].data = reinterpret_cast<const uint8_t*>("thr");
    ASSERT_EQ(SAVE_OK, saveFileWrite(p.c_str(), &f));
    EXPECT_EQ("thr", readText(p));
    EXPECT_EQ("one", readText(p + ".bak"));

    // A save of a newer version of the program may be its only copy: it is
    // set aside beside the slot, and the good backup stays.
    Bytes newer = sample("new");
    leSet32(&newer[8], 3);
    fixCrc(newer);
    codec_test::writeFile(p, newer);
    f.sec[0].data = reinterpret_cast<const uint8_t*>("fou");
    testing::internal::CaptureStderr();
    ASSERT_EQ(SAVE_OK, saveFileWrite(p.c_str(), &f));
    EXPECT_EQ("[saves] " + p + " holds a save of a newer version of the program: it is kept as " + p + ".kept\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ("fou", readText(p));
    EXPECT_EQ("one", readText(p + ".bak"));
    EXPECT_EQ(newer, codec_test::readFile(p + ".kept"));

    // A folder that does not exist cannot take the temporary file.
    testing::internal::CaptureStderr();
    EXPECT_EQ(SAVE_CANNOT_WRITE, saveFileWrite(dir.file("no/such.qzksave").c_str(), &f));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("cannot write"));
}

TEST(SaveFile, ReadsFallBackToTheBackup) {
    TempDir dir;
    const std::string p = dir.file("s.qzksave");
    SaveFile f;
    EXPECT_EQ(SAVE_MISSING, saveFileRead(p.c_str(), &f));

    codec_test::writeFile(p + ".bak", sample("old"));
    testing::internal::CaptureStderr();
    ASSERT_EQ(SAVE_OK, saveFileRead(p.c_str(), &f));
    EXPECT_EQ("[saves] " + p + " is unusable (missing); using the previous copy " + p + ".bak\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(1, f.usedBackup);
    saveFileFree(&f);

    Bytes newer = sample("new");
    leSet32(&newer[8], 3);
    fixCrc(newer);
    codec_test::writeFile(p, newer);
    testing::internal::CaptureStderr();
    EXPECT_EQ("old", readText(p));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("(newer format)"));

    codec_test::writeFile(p + ".bak", std::string("junk"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(SAVE_NEWER_FORMAT, saveFileRead(p.c_str(), &f));
    EXPECT_EQ("[saves] " + p + " is unusable (newer format) and has no good previous copy\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(nullptr, f.owned);
}

// A save that is there and not read is said as a damaged one is, with why:
// one past the size a save may have (and one of exactly that size is read,
// and judged by its bytes), or one the system will not open (a link that
// leads back to itself, refused even as root); its ".bak" is taken when good.
TEST(SaveFile, ASaveTooLargeOrRefusedIsSaidWithWhy) {
    const std::string kLoop = "cannot be read: Too many levels of symbolic links";
    const std::string kLarge = "too large: " + std::to_string(SAVE_MAX_READ + 1LL) + " bytes, more than the " +
                               std::to_string(SAVE_MAX_READ) + " a save may have";
    const struct Case {
        const char* what;
        long long size;  // of a file of zeros; -1 a link to itself
        bool bak;
        int read;
        std::string why;
    } cases[] = {
        {"one byte past the limit", SAVE_MAX_READ + 1LL, false, SAVE_TOO_LARGE, kLarge},
        {"one byte past the limit, with a .bak", SAVE_MAX_READ + 1LL, true, SAVE_OK, kLarge},
        {"exactly the limit", SAVE_MAX_READ, false, SAVE_NOT_QZKSAVE, "not a qzksave"},
        {"a link to itself", -1, false, SAVE_UNREADABLE, kLoop},
        {"a link to itself, with a .bak", -1, true, SAVE_OK, kLoop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string p = dir.file("slot0.qzksave");
        if (c.size < 0) {
            ASSERT_EQ(0, symlink("slot0.qzksave", p.c_str()));
        } else {
            codec_test::writeFile(p, std::string());
            ASSERT_EQ(0, truncate(p.c_str(), c.size));
        }
        if (c.bak) codec_test::writeFile(p + ".bak", sample("old"));
        SaveFile f;
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.read, saveFileRead(p.c_str(), &f));
        const std::string tail = c.bak ? "; using the previous copy " + p + ".bak\n" : " and has no good previous copy\n";
        EXPECT_EQ("[saves] " + p + " is unusable (" + c.why + ")" + tail, testing::internal::GetCapturedStderr());
        saveFileFree(&f);
    }
}

// A save with bytes after its end (zeros a copy tool added) is said as too
// long with both sizes, not as cut short; its ".bak" is taken when good.
TEST(SaveFile, ASaveLongerThanItsHeaderSaysIsSaidTooLong) {
    for (const bool bak : {false, true}) {
        SCOPED_TRACE(bak ? "with a .bak" : "alone");
        TempDir dir;
        const std::string p = dir.file("slot0.qzksave");
        Bytes b = sample("hello");
        const std::string expected = std::to_string(b.size());
        b.resize(b.size() + 100);
        codec_test::writeFile(p, b);
        if (bak) codec_test::writeFile(p + ".bak", sample("old"));
        SaveFile f;
        testing::internal::CaptureStderr();
        EXPECT_EQ(bak ? SAVE_OK : SAVE_TOO_LONG, saveFileRead(p.c_str(), &f));
        const std::string tail = bak ? "; using the previous copy " + p + ".bak\n" : " and has no good previous copy\n";
        EXPECT_EQ("[saves] " + p + " is unusable (too long: " + std::to_string(b.size()) + " bytes, " + expected +
                      " expected)" + tail,
                  testing::internal::GetCapturedStderr());
        saveFileFree(&f);
    }
}

// The whole-file read of the saves tells why it read nothing: one byte past
// its limit EFBIG, nothing there ENOENT; a file of exactly the limit is read whole.
TEST(SaveFile, AWholeReadSaysWhyItReadNothing) {
    TempDir dir;
    const std::string p = dir.file("s.qzksave");
    const Bytes good = sample("text");
    codec_test::writeFile(p, good);
    size_t len = 1;
    uint8_t* bytes = saveReadWhole(p.c_str(), good.size() - 1, &len);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(len, 0u);
    bytes = saveReadWhole(p.c_str(), good.size(), &len);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(Bytes(bytes, bytes + len), good);
    free(bytes);
    EXPECT_EQ(saveReadWhole(dir.file("none").c_str(), 100, &len), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

// What a path holds: "regular <text>", "pipe", "folder", "socket" or "none".
std::string whatIs(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return "none";
    if (S_ISFIFO(st.st_mode)) return "pipe";
    if (S_ISDIR(st.st_mode)) return "folder";
    if (S_ISSOCK(st.st_mode)) return "socket";
    return "regular " + readText(path);
}

// Makes a pipe, a folder or a listening socket's file at path.
bool makeOdd(const std::string& kind, const std::string& path) {
    std::filesystem::remove(path);
    if (kind == "pipe") return mkfifo(path.c_str(), 0644) == 0;
    if (kind == "folder") return mkdir(path.c_str(), 0755) == 0;
    sockaddr_un at = {};
    at.sun_family = AF_UNIX;
    snprintf(at.sun_path, sizeof at.sun_path, "%s", path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool made = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    if (fd >= 0) close(fd);
    return made;
}

// A pipe, a folder or a socket in the place of a save or of its ".bak", or a
// folder in the place of its temporary copy: the read says it once, naming
// it and what it is, and takes the ".bak" where it can; a save that would
// write into it or rename over it (a ".bak" is renamed over only when the
// save before it is good) is refused by what it is, and leaves it and every
// other file as they were. Nothing waits on a pipe.
TEST(SaveFile, WhatIsNotAFileIsSaidAndNeverSavedOver) {
    const std::string kPipe = "Is a named pipe, not a file", kFolder = "Is a directory";
    const struct Case {
        const char* what;
        const char* odd;     // "", ".bak" or ".tmp": where it is
        const char* kind;    // "pipe", "folder" or "socket"
        bool bak;            // a good ".bak" ("one") beside a good file ("two")
        bool damaged;        // the file is damaged rather than good
        int read;            // saveFileRead's code
        std::string readLog; // after "[saves] <path of the odd one>: "
        int write;           // saveFileWrite's code
    } cases[] = {
        {"a pipe as the save", "", "pipe", true, false, SAVE_OK,
         kPipe + "; it is read as missing, and no save replaces it\n[saves] <p> is unusable (not a file); using the "
                 "previous copy <p>.bak\n",
         SAVE_CANNOT_WRITE},
        {"a pipe as the save, no .bak", "", "pipe", false, false, SAVE_NOT_FILE,
         kPipe + "; it is read as missing, and no save replaces it\n", SAVE_CANNOT_WRITE},
        {"a folder as the save", "", "folder", true, false, SAVE_OK,
         kFolder + "; it is read as missing, and no save replaces it\n[saves] <p> is unusable (not a file); using "
                   "the previous copy <p>.bak\n",
         SAVE_CANNOT_WRITE},
        {"a socket as the save", "", "socket", false, false, SAVE_NOT_FILE,
         "Is a socket, not a file; it is read as missing, and no save replaces it\n", SAVE_CANNOT_WRITE},
        {"a pipe as the .bak", ".bak", "pipe", false, false, SAVE_OK, "", SAVE_CANNOT_WRITE},
        {"a pipe as the .bak of a damaged save", ".bak", "pipe", false, true, SAVE_CUT_SHORT,
         kPipe + "; it is read as missing, and no save replaces it\n[saves] <p> is unusable (cut short) and has no "
                 "good previous copy\n",
         SAVE_OK},
        {"a folder as the temporary copy", ".tmp", "folder", true, false, SAVE_OK, "", SAVE_CANNOT_WRITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string p = dir.file("slot0.qzksave"), odd = p + c.odd;
        SaveFile f = {};
        saveFileAdd(&f, "GAME", "one", 3);
        if (c.bak) {
            ASSERT_EQ(SAVE_OK, saveFileWrite(p.c_str(), &f));
        }
        f.sec[0].data = reinterpret_cast<const uint8_t*>("two");
        ASSERT_EQ(SAVE_OK, saveFileWrite(p.c_str(), &f));
        if (c.damaged) codec_test::writeFile(p, std::string("garbage"));
        ASSERT_TRUE(makeOdd(c.kind, odd));
        std::vector<std::string> before;
        for (const std::string& at : {p, p + ".bak", p + ".tmp"}) before.push_back(whatIs(at));
        const std::string said = withinDeadline([&] {
            SaveFile g;
            testing::internal::CaptureStderr();
            const int read = saveFileRead(p.c_str(), &g);
            std::string out = std::to_string(read) + "|" + testing::internal::GetCapturedStderr() + "|";
            saveFileFree(&g);
            SaveFile h = {};
            saveFileAdd(&h, "GAME", "thr", 3);
            testing::internal::CaptureStderr();
            const int written = saveFileWrite(p.c_str(), &h);
            return out + std::to_string(written) + "|" + testing::internal::GetCapturedStderr();
        });
        std::string readLog = c.readLog.empty() ? "" : "[saves] " + odd + ": " + c.readLog;
        for (size_t at; (at = readLog.find("<p>")) != std::string::npos;) readLog.replace(at, 3, p);
        const std::string kind = c.kind == std::string("pipe")     ? kPipe
                                 : c.kind == std::string("folder") ? kFolder
                                                                   : "Is a socket, not a file";
        const std::string writeLog = c.write == SAVE_OK ? "" : "[saves] cannot write " + odd + ": " + kind + "\n";
        EXPECT_EQ(said, std::to_string(c.read) + "|" + readLog + "|" + std::to_string(c.write) + "|" + writeLog);
        EXPECT_EQ(whatIs(odd), c.kind) << "left as it was";
        if (c.write == SAVE_OK) {
            EXPECT_EQ(whatIs(p), "regular thr");
            continue;
        }
        std::vector<std::string> after;
        for (const std::string& at : {p, p + ".bak", p + ".tmp"}) after.push_back(whatIs(at));
        EXPECT_EQ(after, before);
    }
}

// A process killed at any moment of a save leaves a readable save: the new
// version, or the one before it, never nothing.
TEST(SaveFile, AProcessKilledMidSaveLosesNothing) {
    TempDir dir;
    const std::string p = dir.file("slot1.qzksave");
    std::string big(200000, 'a');
    SaveFile f = {};
    saveFileAdd(&f, "GAME", big.data(), uint32_t(big.size()));
    ASSERT_EQ(SAVE_OK, saveFileWrite(p.c_str(), &f));
    std::mt19937 rng(7);
    for (int round = 0; round < 50; round++) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string mine = big;
            for (uint32_t n = 0;; n++) {
                mine[0] = char('b' + n % 20);
                SaveFile g = {};
                saveFileAdd(&g, "GAME", mine.data(), uint32_t(mine.size()));
                saveFileWrite(p.c_str(), &g);
            }
        }
        usleep(200 + rng() % 3000);
        kill(child, SIGKILL);
        int st = 0;
        waitpid(child, &st, 0);
        std::string text = readText(p);
        ASSERT_EQ(big.size(), text.size()) << "round " << round << ": " << text.substr(0, 20);
        ASSERT_EQ(std::string(big.size() - 1, 'a'), text.substr(1)) << "round " << round;
    }
}

// What a save that a kill or a crash cut off left beside the save, decided
// by what the files hold: a whole copy takes the save's place, as the write
// would have put it, when the save is not whole or is dated before it; one
// the same as the save, or not whole, is removed; a whole copy that differs
// from a whole save dated after it (a clock set back) is kept beside it as
// ".kept", never over a file there; what is not a file at its name is left
// for the next save. No whole save is lost, and what was done is said in
// one line naming the copy.
TEST(SaveFile, ACopyLeftByACutOffSaveIsTakenRemovedOrKeptByWhatTheFilesHold) {
    const timespec kSaved = {1700000000, 500000000};
    const struct Case {
        const char* what;
        const char* save;   // its GAME text, "" for none, "junk" for a damaged file, "pipe"
        const char* bak;    // the same for its .bak
        const char* copy;   // its GAME text, "cut" cut short, "sum" with a checksum off, "link", "folder", "" none
        long long laterNs;  // the copy's time less the save's
        const char* after;  // what the save, its .bak, the copy and "<save>.kept" are after
        const char* said;   // the line after "[saves] ", "@" for the copy's path, "<p>" the save's
    } cases[] = {
        {"a whole, newer copy", "one", "", "two", 1000000000, "regular two|regular one|none|none",
         "@, a whole save that a kill or a crash kept from its place, is now <p>; the one before it is <p>.bak\n"},
        {"a whole copy of the save's time", "one", "", "two", 0, "regular two|regular one|none|none",
         "@, a whole save that a kill or a crash kept from its place, is now <p>; the one before it is <p>.bak\n"},
        {"a whole copy a nanosecond older", "one", "", "two", -1, "regular one|none|none|regular two",
         "@, a whole save that a kill or a crash kept from its place, is kept as <p>.kept beside <p>: both are whole "
         "and differ, and the copy is dated before <p>, so which is the later cannot be told; it is kept as it is\n"},
        {"a whole copy a year older, with a .bak", "one", "zero", "two", -31536000000000000LL,
         "regular one|regular zero|none|regular two",
         "@, a whole save that a kill or a crash kept from its place, is kept as <p>.kept beside <p>: both are whole "
         "and differ, and the copy is dated before <p>, so which is the later cannot be told; it is kept as it is\n"},
        {"a whole copy the same as the save, older", "two", "", "two", -1000000000, "regular two|none|none|none",
         "removed @, left unfinished by a write that a kill or a crash cut off; it is the same as <p>, which is "
         "kept\n"},
        {"a whole copy older than a save cut short", "cut", "", "two", -1000000000, "regular two|none|none|none",
         "@, a whole save that a kill or a crash kept from its place, is now <p>\n"},
        {"a whole copy older than a damaged save, with a .bak", "sum", "one", "two", -1000000000,
         "regular two|regular one|none|none", "@, a whole save that a kill or a crash kept from its place, is now <p>\n"},
        {"a whole copy a nanosecond newer", "one", "", "two", 1, "regular two|regular one|none|none",
         "@, a whole save that a kill or a crash kept from its place, is now <p>; the one before it is <p>.bak\n"},
        {"a whole copy and no save", "", "", "two", 0, "regular two|none|none|none",
         "@, a whole save that a kill or a crash kept from its place, is now <p>\n"},
        {"a whole copy after the save became the .bak", "", "one", "two", 0, "regular two|regular one|none|none",
         "@, a whole save that a kill or a crash kept from its place, is now <p>\n"},
        {"a whole copy over a damaged save", "junk", "one", "two", 0, "regular two|regular one|none|none",
         "@, a whole save that a kill or a crash kept from its place, is now <p>\n"},
        {"a copy cut short", "one", "", "cut", 1000000000, "regular one|none|none|none",
         "removed @, left unfinished by a write that a kill or a crash cut off; it is not whole (cut short), and <p> "
         "is as before that write\n"},
        {"a copy cut short of the first save", "", "", "cut", 0, "none|none|none|none",
         "removed @, left unfinished by a write that a kill or a crash cut off; it is not whole (cut short), and there "
         "is no <p>, as before that write\n"},
        {"a copy cut short beside a .bak alone", "", "one", "cut", 0, "none|regular one|none|none",
         "removed @, left unfinished by a write that a kill or a crash cut off; it is not whole (cut short), and there "
         "is no <p>, as before that write\n"},
        {"a copy whose checksum is off", "one", "zero", "sum", 1000000000, "regular one|regular zero|none|none",
         "removed @, left unfinished by a write that a kill or a crash cut off; it is not whole (checksum mismatch), "
         "and <p> is as before that write\n"},
        {"a whole copy beside a pipe as the save", "pipe", "", "two", 0, "pipe|none|regular two|none",
         "@, a whole save that a kill or a crash kept from its place, is left as it is: <p>: Is a named pipe, not a "
         "file\n"},
        {"a link as the copy", "one", "", "link", 0, "regular one|none|link|none", ""},
        {"a folder as the copy", "one", "", "folder", 0, "regular one|none|folder|none", ""},
        {"no copy", "one", "", "", 0, "regular one|none|none|none", ""},
    };
    auto saveOf = [](const std::string& text) {
        SaveFile f = {};
        saveFileAdd(&f, "GAME", text.data(), uint32_t(text.size()));
        return encode(f);
    };
    auto make = [&](const std::string& path, const std::string& what) {
        if (what.empty()) return;
        if (what == "pipe" || what == "folder") {
            ASSERT_TRUE(makeOdd(what, path));
            return;
        }
        if (what == "link") {
            codec_test::writeFile(path + ".elsewhere", saveOf("two"));
            ASSERT_EQ(symlink((path + ".elsewhere").c_str(), path.c_str()), 0);
            return;
        }
        Bytes b = saveOf(what == "cut" || what == "sum" ? "two" : what);
        if (what == "junk") b = Bytes{1, 2, 3};
        if (what == "cut") b.pop_back();
        if (what == "sum") b[SAVE_HEADER_SIZE + 8] ^= 1;
        codec_test::writeFile(path, b);
    };
    auto timeAt = [](const std::string& path, timespec when) {
        const timespec both[2] = {when, when};
        return utimensat(AT_FDCWD, path.c_str(), both, AT_SYMLINK_NOFOLLOW);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string p = dir.file("slot0.qzksave"), copy = p + ".tmp";
        make(p, c.save);
        make(p + ".bak", c.bak);
        make(copy, c.copy);
        if (std::string(c.save) != "") {
            ASSERT_EQ(timeAt(p, kSaved), 0);
        }
        if (std::string(c.copy) != "") {
            const long long ns = kSaved.tv_nsec + c.laterNs;
            const timespec later = {kSaved.tv_sec + ns / 1000000000 - (ns < 0 ? 1 : 0),
                                    (ns % 1000000000 + 1000000000) % 1000000000};
            ASSERT_EQ(timeAt(copy, later), 0);
        }
        const std::string said = withinDeadline([&] {
            testing::internal::CaptureStderr();
            saveFileTakeLeftover(p.c_str(), "a whole save", nullptr, 0);
            return testing::internal::GetCapturedStderr();
        });
        struct stat st;
        const std::string copyIs = lstat(copy.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? "link" : whatIs(copy);
        EXPECT_EQ(whatIs(p) + "|" + whatIs(p + ".bak") + "|" + copyIs + "|" + whatIs(p + ".kept"), c.after);
        std::string line = c.said[0] ? std::string("[saves] ") + c.said : "";
        for (size_t at; (at = line.find('@')) != std::string::npos;) line.replace(at, 1, copy);
        for (size_t at; (at = line.find("<p>")) != std::string::npos;) line.replace(at, 3, p);
        EXPECT_EQ(said, line);
    }
}

// A copy kept beside the save never goes over a file at the kept name: a
// copy kept at an earlier start stays, and the next takes the next name.
TEST(SaveFile, AKeptCopyNeverReplacesAFileAtItsName) {
    TempDir dir;
    const std::string p = dir.file("slot0.qzksave");
    auto saveOf = [](const std::string& text) {
        SaveFile f = {};
        saveFileAdd(&f, "GAME", text.data(), uint32_t(text.size()));
        return encode(f);
    };
    codec_test::writeFile(p, saveOf("one"));
    codec_test::writeFile(p + ".kept", saveOf("earlier"));
    codec_test::writeFile(p + ".tmp", saveOf("two"));
    const timespec copy[2] = {{1600000000, 0}, {1600000000, 0}}, save[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (p + ".tmp").c_str(), copy, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), save, 0), 0);
    testing::internal::CaptureStderr();
    saveFileTakeLeftover(p.c_str(), "a whole save", nullptr, 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(whatIs(p) + "|" + whatIs(p + ".kept") + "|" + whatIs(p + ".kept-2") + "|" + whatIs(p + ".tmp"),
              "regular one|regular earlier|regular two|none");
    EXPECT_NE(said.find("is kept as " + p + ".kept-2 beside " + p + ": "), std::string::npos) << said;
}

TEST(SaveFile, MutatedContainersNeverCrashAndReturnAnError) {
    Bytes good = sample("mutation corpus base");
    std::mt19937 rng(1234);
    int ok = 0;
    for (int i = 0; i < 20000; i++) {
        Bytes b = good;
        int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; e++) {
            switch (rng() % 4) {
            case 0: if (!b.empty()) b[rng() % b.size()] = uint8_t(rng()); break;
            case 1: b.resize(rng() % (b.size() + 8)); break;
            case 2: if (b.size() > 24) leSet32(&b[16 + 4 * (rng() % 2)], rng() % 40); break;
            default: if (b.size() > 40) leSet32(&b[24 + 4 + (rng() % 16)], uint32_t(rng() % 64)); break;
            }
        }
        if (rng() % 2 && b.size() >= 28) {
            leSet32(&b[20], uint32_t(b.size()));
            fixCrc(b);
        }
        SaveFile d;
        int rc = saveFileDecode(b.data(), b.size(), &d);
        ASSERT_TRUE((rc <= 0 && rc >= SAVE_BAD_SECTIONS) || rc == SAVE_TOO_LONG) << rc;
        if (rc == SAVE_OK) {
            ok++;
            for (int s = 0; s < d.count; s++) {
                ASSERT_GE(d.sec[s].data, b.data() + 32);
                ASSERT_LE(d.sec[s].data + d.sec[s].size, b.data() + b.size() - 4);
            }
        }
    }
    EXPECT_GT(ok, 0);
}

}  // namespace
