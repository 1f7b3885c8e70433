// The readers of files from outside (the data folder, mods, the user folder)
// each given a named pipe, a folder and a device where a file should be: each
// refuses it at once, and those that give a reason name what it is. Each read
// runs in a child with a deadline, since a plain open of a pipe waits for good.
// The writers of the program's own files the same at a file's name; at a
// temporary name, what stands there is removed (a link never followed) and
// only a folder refused; the log and the restart trace never follow a link.
#include "fixtures/child_deadline.h"
#include "fixtures/program_run.h"
#include "libgpu.h"
#include "pc/avi.h"
#include "pc/bindings.h"
#include "pc/cache_file.h"
#include "pc/data_lines.h"
#include "pc/disc_picker.h"
#include "pc/file_limits.h"
#include "pc/manifest.h"
#include "pc/memcard_host.h"
#include "pc/memcard_import.h"
#include "pc/mods.h"
#include "pc/opt_system.h"
#include "pc/port_paths.h"
#include "pc/save_file.h"
#include "pc/save_view.h"
#include "pc/screenshot.h"
#include "pc/settings.h"
#include "pc/shim/codec_tools.h"
#include "pc/stage_data.h"
#include "pc/stage_lists_files.h"
#include "pc/warp_stages.h"
#include "pc/wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using codec_test::TempDir;

// What a reader made of the path: "refused" or "read", then its reason.
using Reader = std::function<std::string(const std::string& path)>;

std::string refusedOr(bool refused, const std::string& why = "") {
    return std::string(refused ? "refused" : "read") + (why.empty() ? "" : ": " + why);
}

bool noLine(void*, const char*, int, std::string*) { return true; }

TEST(NotAFile, EveryReaderOfOutsideFilesRefusesItAtOnce) {
    TempDir t;
    struct Kind {
        const char* name;
        const char* said;
        std::function<void(const std::string&)> make;
    } kinds[] = {
        {"pipe", "Is a named pipe, not a file", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"folder", "Is a directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
        {"device", "Is a device, not a file",
         [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
    };
    const struct {
        const char* name;
        const char* leaf;  // the file's name, for the readers that look for one name
        Reader read;
    } readers[] = {
        {"portOpenFileStream", "x",
         [](const std::string& p) {
             char why[80] = "";
             FILE* f = portOpenFileStream(p.c_str(), why, sizeof why);
             if (f) fclose(f);
             return refusedOr(!f, why) + (errno == ENOENT ? " (taken as missing)" : "");
         }},
        {"modsReadFile", "x.json",
         [](const std::string& p) {
             uint8_t* text = nullptr;
             const int rc = modsReadFile(p.c_str(), FILE_JSON, &text, nullptr, nullptr, 0);
             free(text);
             return refusedOr(rc < 0) + (rc == 0 ? " (taken as missing)" : "");
         }},
        {"fileReadWhole", "x.json",
         [](const std::string& p) {
             uint8_t* bytes = nullptr;
             char why[80] = "";
             const int rc = fileReadWhole(p.c_str(), FILE_JSON, &bytes, nullptr, why, sizeof why);
             free(bytes);
             return refusedOr(rc < 0, why) + (rc == 0 ? " (taken as missing)" : "");
         }},
        {"dlEachLine", "stage_rows.txt",
         [](const std::string& p) {
             std::string why;
             const int rc = dlEachLine(p.c_str(), noLine, nullptr, &why);
             return refusedOr(rc < 0, why) + (rc == 0 ? " (taken as missing)" : "");
         }},
        {"pcStageListsRead", "s200.json",
         [](const std::string& p) {
             std::string why;
             static SdStage out;
             const int rc = pcStageListsRead(p.c_str(), 200, false, &out, &why);
             return refusedOr(rc < 0, why) + (rc == 0 ? " (taken as missing)" : "");
         }},
        {"padWarpStagesLoad", "warp_stages.txt",
         [](const std::string& p) {
             char why[300] = "";
             const std::string dir = std::filesystem::path(p).parent_path();
             const int rc = padWarpStagesLoad(dir.c_str(), why, sizeof why);
             return refusedOr(rc < 0, why) + (rc == 0 ? " (taken as missing)" : "");
         }},
        {"wavLoad", "x.wav",
         [](const std::string& p) {
             WavInfo info;
             char why[200] = "";
             int16_t* pcm = wavLoad(p.c_str(), &info, why, sizeof why);
             free(pcm);
             return refusedOr(!pcm, why);
         }},
        {"aviReadOpen", "x.avi",
         [](const std::string& p) {
             AviInfo info;
             char why[200] = "";
             AviReader* r = aviReadOpen(p.c_str(), &info, why, sizeof why);
             if (r) aviReadClose(r);
             return refusedOr(!r, why);
         }},
    };
    // Readers that give a reason give the kind's words; the others refuse.
    for (const Kind& k : kinds) {
        for (const auto& r : readers) {
            const std::string dir = t.path + "/" + k.name + "_" + r.name, path = dir + "/" + r.leaf;
            std::filesystem::create_directories(dir);
            k.make(path);
            SCOPED_TRACE(std::string(r.name) + " given a " + k.name);
            const std::string said = withinDeadline([&] { return r.read(path); }, 60);
            EXPECT_EQ(said.rfind("refused", 0), 0u) << said;
            EXPECT_EQ(said.find("taken as missing"), std::string::npos) << said;
            const bool givesWhy = std::string(r.name) != "modsReadFile";
            if (givesWhy) {
                EXPECT_NE(said.find(k.said), std::string::npos) << said;
            }
        }
    }
}

}  // namespace

namespace {

// A writer given the folder it writes in: "refused: <the line it would say>"
// or "written".
using Writer = std::function<std::string(const std::string& dir)>;

std::string writtenOr(bool written, const std::string& why) { return written ? "written" : "refused: " + why; }

// tdWriteFileAtomic's failure as its callers say it: its own words when it
// gave some, else the path with errno's reason.
std::string atomicSaid(const std::string& path, int rc, const char* why) {
    return writtenOr(rc == 0, why[0] ? std::string(why) : path + ": " + strerror(errno));
}

const struct {
    const char* name;
    const char* leaf;  // where the writer meets what is not a file
    Writer write;
} kWriters[] = {
    {"portCreateFile", "x.bin",
     [](const std::string& d) {
         char why[300] = "";
         const int fd = portCreateFile((d + "/x.bin").c_str(), why, sizeof why);
         if (fd >= 0) close(fd);
         return writtenOr(fd >= 0, why);
     }},
    {"portCreateFileStream", "x.bin",
     [](const std::string& d) {
         char why[300] = "";
         FILE* f = portCreateFileStream((d + "/x.bin").c_str(), why, sizeof why);
         if (f) fclose(f);
         return writtenOr(f != nullptr, why);
     }},
    {"portReplaceFile", "x.bin",
     [](const std::string& d) {
         char why[300] = "";
         const std::string from = d + "/x.bin.new";
         codec_test::writeFile(from, std::string("new"));
         const int rc = portReplaceFile(from.c_str(), (d + "/x.bin").c_str(), why, sizeof why);
         // What was written stays for its writer to remove.
         if (rc != 0 && !portIsFile(from.c_str())) return std::string("the written file is gone");
         unlink(from.c_str());
         return writtenOr(rc == 0, why);
     }},
    {"tdWriteFileAtomic at its name", "x.json",
     [](const std::string& d) {
         char why[300] = "";
         const std::string path = d + "/x.json";
         return atomicSaid(path, tdWriteFileAtomic(path.c_str(), "{}", 2, why, sizeof why), why);
     }},
    {"pcDiscCacheWrite at its name", "find-ITEMS.bin",
     [](const std::string& d) {
         char why[300] = "";
         const int ok = pcDiscCacheWrite((d + "/find-ITEMS.bin").c_str(), {1, 2, 3}, why, sizeof why);
         return writtenOr(ok != 0, why);
     }},
};

struct Thing {
    const char* name;
    const char* said;
    mode_t type;
    bool reader;  // a reader holds the pipe open while the writer opens it
};

// A listening socket's file at p.
bool socketAt(const std::string& p) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (p.size() >= sizeof a.sun_path) return false;
    memcpy(a.sun_path, p.c_str(), p.size() + 1);
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (s >= 0) close(s);
    return bound;
}

// The names in dir, sorted.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Every writer given the thing where it writes refuses it at once, names the
// file and what it is, and leaves the thing as it was and nothing beside it.
// Each write runs in a child with a deadline: a plain open of a pipe for
// writing waits for a reader for good.
void expectEveryWriterRefuses(const std::string& root, const Thing& k, const std::function<bool(const std::string&)>& make) {
    for (const auto& w : kWriters) {
        SCOPED_TRACE(std::string(w.name) + " given a " + k.name);
        const std::string dir = root + "/" + k.name + "_" + std::to_string(&w - kWriters), at = dir + "/" + w.leaf;
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(make(at));
        const std::string said = withinDeadline(
            [&] {
                const int reader = k.reader ? open(at.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
                const std::string s = w.write(dir);
                if (reader >= 0) close(reader);
                return s;
            },
            60);
        EXPECT_EQ(said, "refused: " + at + ": " + k.said);
        struct stat st;
        ASSERT_EQ(stat(at.c_str(), &st), 0) << "what was there is gone";
        EXPECT_EQ(st.st_mode & S_IFMT, k.type);
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{w.leaf}) << "something was left beside it";
    }
}

TEST(NotAFile, EveryWriterRefusesAPipeAFolderOrASocketInItsFilesPlace) {
    TempDir t;
    const Thing pipe = {"pipe", "Is a named pipe, not a file", S_IFIFO, false};
    const Thing heldPipe = {"held_pipe", "Is a named pipe, not a file", S_IFIFO, true};
    const auto fifo = [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; };
    expectEveryWriterRefuses(t.path, pipe, fifo);
    expectEveryWriterRefuses(t.path, heldPipe, fifo);
    expectEveryWriterRefuses(t.path, {"folder", "Is a directory", S_IFDIR, false},
                             [](const std::string& p) { return std::filesystem::create_directory(p); });
    expectEveryWriterRefuses(t.path, {"socket", "Is a socket, not a file", S_IFSOCK, false}, socketAt);
}

// A device node made in the test's own folder (one that reads as zeros and
// takes writes away); where the system lets no test make one, skipped.
TEST(NotAFile, EveryWriterRefusesADeviceInItsFilesPlace) {
    TempDir t;
    const std::string probe = t.path + "/probe";
    if (mknod(probe.c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0)
        GTEST_SKIP() << "no device node can be made here: " << strerror(errno);
    unlink(probe.c_str());
    expectEveryWriterRefuses(t.path, {"device", "Is a device, not a file", S_IFCHR, false}, [](const std::string& p) {
        return mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    });
}

// With nothing or a file in their place, the same writers write.
TEST(NotAFile, EveryWriterWritesAFileOrMakesOne) {
    TempDir t;
    for (bool there : {false, true})
        for (const auto& w : kWriters) {
            SCOPED_TRACE(std::string(w.name) + (there ? " over a file" : " where nothing is"));
            const std::string dir = t.path + "/" + (there ? "over_" : "new_") + std::to_string(&w - kWriters);
            std::filesystem::create_directories(dir);
            if (there) codec_test::writeFile(dir + "/" + w.leaf, std::string("old"));
            EXPECT_EQ(withinDeadline([&] { return w.write(dir); }, 60), "written");
        }
}

}  // namespace

namespace {

// A writer of a file that it writes at a temporary name and renames into
// place, given the folder: "written" or "refused", then what it says of
// itself (its callers' line where it gives its reason to them).
struct TempWriter {
    const char* name;
    const char* file;  // what it writes, under the folder
    const char* temp;  // its temporary name there
    std::function<std::string(const std::string& dir)> write;
    bool startsFirst = false;  // its start first clears what a killed run left, and says so
    // A file at its temporary name that does not hold what it writes may be
    // the player's: it is kept as "<temp>.kept", and said.
    bool keepsOthers = false;
    // Where such a file is kept instead, under the folder (a save keeps a
    // copy it cannot tell from the player's beside the save).
    const char* keptAs = nullptr;
};

std::string doneOr(bool written, const std::string& said = "") {
    return std::string(written ? "written" : "refused") + (said.empty() ? "" : " " + said);
}

bool isFile(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The card file, the import marker: their writers find the folders by the
// variables, as a start does (each write runs in a child of its own).
void savesIn(const std::string& dir) {
    setenv("QZK_SAVES_DIR", (dir + "/saves").c_str(), 1);
    setenv("QZK_IMPORT_DIR", (dir + "/import").c_str(), 1);
    portPathsReset();
    hostMemcardReset();
}

const TempWriter kTempWriters[] = {
    {"a save", "slot0.qzksave", "slot0.qzksave.tmp",
     [](const std::string& d) {
         SaveFile f = {};
         saveFileAdd(&f, "GAME", "game", 4);
         return doneOr(saveFileWrite((d + "/slot0.qzksave").c_str(), &f) == SAVE_OK);
     },
     false, true, "slot0.qzksave.kept"},
    {"the card file", "saves/card.qzkcard", "saves/card.qzkcard.tmp",
     [](const std::string& d) {
         unsetenv("QZK_MEMCARD");
         savesIn(d);
         hostMemcardLazyStart();
         return doneOr(hostMemcardWriteCardFile() == SAVE_OK);
     },
     true},
    {"the import marker", "imported.txt", "imported.txt.tmp",
     [](const std::string& d) {
         // One byte is no card: the import ends there, and says so in the marker.
         codec_test::writeFile(d + "/card.mcd", std::string("x"));
         setenv("QZK_MEMCARD", (d + "/card.mcd").c_str(), 1);
         savesIn(d);
         hostMemcardAutoImport();
         return doneOr(isFile(d + "/imported.txt"));
     }},
    {"a save's view", "slot0.json", "slot0.json.tmp",
     [](const std::string& d) {
         char why[600] = "";
         const bool written = saveViewWriteFile((d + "/slot0.json").c_str(), "{}\n", why, sizeof why) != 0;
         return doneOr(written, why);
     }},
    {"the settings", "settings.ini", "settings.ini.tmp",
     [](const std::string& d) {
         // The user folder's own file: its temporary name is ".tmp".
         setenv("QZK_USER_DIR", d.c_str(), 1);
         portPathsReset();
         InputCfg cfg;
         return doneOr(inputCfgSaveFile((d + "/settings.ini").c_str(), inputCfgDefaults(&cfg)) == 0);
     },
     false, true},
    {"the settings through the player's link", "dotfiles/qzk.ini", "dotfiles/qzk.ini.qzk-write.tmp",
     [](const std::string& d) {
         const std::string path = d + "/settings.ini";
         codec_test::writeFile(d + "/dotfiles/qzk.ini", std::string("[debug]\nlog = off\n"));
         if (symlink("dotfiles/qzk.ini", path.c_str()) != 0) return std::string("no link made");
         InputCfg cfg;
         const bool written = inputCfgSaveFile(path.c_str(), inputCfgDefaults(&cfg)) == 0;
         struct stat st;
         const bool linked = lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
         return linked ? doneOr(written) : "the player's link is gone";
     },
     false, true},
    {"a cache of the disc's search", "find-ITEMS.bin", "find-ITEMS.bin.tmp",
     [](const std::string& d) {
         char why[600] = "";
         const bool written = pcDiscCacheWrite((d + "/find-ITEMS.bin").c_str(), {1, 2, 3}, why, sizeof why) != 0;
         return doneOr(written, why);
     }},
    {"an export's file", "x.json", "x.json.tmp",
     [](const std::string& d) {
         char why[600] = "";
         const std::string path = d + "/x.json";
         const bool written = tdWriteFileAtomic(path.c_str(), "{}", 2, why, sizeof why) == 0;
         return doneOr(written, why[0] ? std::string(why) : written ? "" : path + ": " + strerror(errno));
     }},
    {"an exported movie's part", "x.avi.part", "x.avi.part",
     [](const std::string& d) {
         const std::string part = d + "/x.avi.part";
         const AviParams p = {16, 16, 15, 0, 0, 0, 0};
         AviWriter* w = aviOpen(part.c_str(), &p);
         // Its export says so, by the part's name.
         return w ? doneOr(aviClose(w) == 0) : doneOr(false, "cannot create " + part);
     }},
    {"a screenshot", "shot.png", "shot.png.tmp",
     [](const std::string& d) {
         const uint8_t rgb[3] = {1, 2, 3};
         pcSaveRgb24((d + "/shot.png").c_str(), 1, 1, rgb);
         return doneOr(isFile(d + "/shot.png"));
     }},
    {"the video memory's dump", "vram.bin", "vram.bin.tmp",
     [](const std::string& d) { return doneOr(GR_SaveVRAM((d + "/vram.bin").c_str(), 0, 0, 2, 1) == 1); }},
};

// What stands at a temporary name: removed and the file written, but for a
// folder, which is refused. A link, a pipe or a socket is said in one line
// naming the name; a file a killed run left there goes without a word.
struct AtName {
    const char* name;
    bool refused;
    bool said;
    bool reader;  // a reader holds the pipe open while the writer writes
    std::function<bool(const std::string& at, const std::string& outside)> make;
};

const AtName kAtTemp[] = {
    {"nothing", false, false, false, [](const std::string&, const std::string&) { return true; }},
    {"a file a killed run left", false, false, false,
     [](const std::string& at, const std::string&) {
         codec_test::writeFile(at, std::string("left"));
         return true;
     }},
    {"a link to a file outside", false, true, false,
     [](const std::string& at, const std::string& o) { return symlink((o + "/victim").c_str(), at.c_str()) == 0; }},
    {"a link to nothing outside", false, true, false,
     [](const std::string& at, const std::string& o) { return symlink((o + "/ghost").c_str(), at.c_str()) == 0; }},
    {"a pipe", false, true, false,
     [](const std::string& at, const std::string&) { return mkfifo(at.c_str(), 0600) == 0; }},
    {"a pipe a reader holds", false, true, true,
     [](const std::string& at, const std::string&) { return mkfifo(at.c_str(), 0600) == 0; }},
    {"a socket", false, true, false, [](const std::string& at, const std::string&) { return socketAt(at); }},
    {"a folder", true, true, false,
     [](const std::string& at, const std::string&) { return std::filesystem::create_directory(at); }},
};

// Runs body in a child with a deadline, its standard error going to a file
// beside the folder: what body returns, then what it said there.
std::string saidInChild(const std::string& base, const std::function<std::string()>& body) {
    const std::string log = base + "/said.txt";
    return withinDeadline(
        [&] {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) return std::string("no log");
            close(fd);
            const std::string r = body();
            fflush(nullptr);
            return r + "\n" + fileText(log);
        },
        60);
}

// The folder outside the user's, beside it: a file the links lead to, and
// nothing else ever.
std::string makeOutside(const std::string& base) {
    const std::string outside = base + "/outside";
    std::filesystem::create_directories(outside);
    codec_test::writeFile(outside + "/victim", std::string("outside"));
    return outside;
}

void expectOutsideUntouched(const std::string& outside) {
    EXPECT_EQ(namesIn(outside), std::vector<std::string>{"victim"}) << "something appeared outside";
    EXPECT_EQ(fileText(outside + "/victim"), "outside") << "the file outside was written";
}

// A file that has another name outside the folder (a hard link) where a
// writer writes: the writers that open a file in place refuse it, naming it,
// and leave it whole (an emptying open would empty the file outside); the
// others put a file of their own at the name. The file outside is never
// written.
TEST(NotAFile, AFileWithAnotherNameIsNeverWrittenThrough) {
    TempDir t;
    for (const auto& w : kWriters) {
        const std::string name = w.name;
        SCOPED_TRACE(name);
        const std::string base = t.path + "/" + std::to_string(&w - kWriters), dir = base + "/user",
                          at = dir + "/" + w.leaf;
        std::filesystem::create_directories(dir);
        const std::string outside = makeOutside(base);
        ASSERT_EQ(link((outside + "/victim").c_str(), at.c_str()), 0);
        const bool inPlace = name.rfind("portCreateFile", 0) == 0;
        const std::string said = withinDeadline([&] { return w.write(dir); }, 60);
        EXPECT_EQ(said, inPlace ? "refused: " + at + ": Is a file with 2 names (hard links), which is not written "
                                                     "through"
                                : "written");
        expectOutsideUntouched(outside);
    }
}

TEST(NotAFile, WhatStandsAtATemporaryNameIsRemovedNeverFollowedAndAFolderIsRefused) {
    TempDir t;
    for (const AtName& k : kAtTemp) {
        for (const TempWriter& w : kTempWriters) {
            SCOPED_TRACE(std::string(w.name) + " given " + k.name + " at its temporary name");
            const std::string base = t.path + "/" + std::to_string(&k - kAtTemp) + "_" + std::to_string(&w - kTempWriters),
                              dir = base + "/user", temp = dir + "/" + w.temp, file = dir + "/" + w.file;
            std::filesystem::create_directories(std::filesystem::path(temp).parent_path());
            const std::string outside = makeOutside(base);
            ASSERT_TRUE(k.make(temp, outside));
            const std::string said = saidInChild(base, [&] {
                const int reader = k.reader ? open(temp.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
                const std::string s = w.write(dir);
                if (reader >= 0) close(reader);
                return s;
            });
            EXPECT_EQ(said.rfind(k.refused ? "refused" : "written", 0), 0u) << said;
            const bool left = std::string(k.name) == "a file a killed run left";
            const bool kept = left && w.keepsOthers;
            const std::string keptAs = w.keptAs ? dir + "/" + w.keptAs : temp + ".kept";
            EXPECT_EQ(timesIn(said, temp), kept && !w.keptAs ? 2u : kept || k.said || (left && w.startsFirst) ? 1u : 0u)
                << "one line names it\n" << said;
            if (kept) {
                EXPECT_EQ(fileText(keptAs), "left") << "the file found there is kept";
            }
            expectOutsideUntouched(outside);
            struct stat st;
            if (k.refused) {
                EXPECT_TRUE(lstat(temp.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << "the folder is left";
                continue;
            }
            EXPECT_TRUE(isFile(file)) << "the file written is a file of its own";
            if (temp != file) {
                EXPECT_NE(lstat(temp.c_str(), &st), 0) << "the temporary name is left behind";
            }
        }
    }
}

// A row of the files the program adds to: where it adds (a name, or, for the
// log, each name the next seconds could give it, as the clock picks one) and
// the write, which says what it does on standard error.
struct Appender {
    const char* name;
    std::function<std::vector<std::string>(const std::string& dir)> names;
    std::function<void(const std::string& dir)> write;
    const char* line;  // the start of its line that names a refused file
};

const Appender kAppenders[] = {
    {"the restart trace",
     [](const std::string& d) { return std::vector<std::string>{d + "/logs/restart-trace.txt"}; },
     [](const std::string& d) {
         optionsSystemSetTraceFile((d + "/logs/restart-trace.txt").c_str());
         // A pid that no process has: the wait ends at once, and both of its
         // steps go to the trace.
         char a0[] = "qzk", a1[] = "--wait-pid", a2[] = "999999999";
         char* argv[] = {a0, a1, a2, nullptr};
         int argc = 3;
         optionsSystemTakeParent(&argc, argv);
     },
     "system: the restart trace is not kept: cannot write "},
    {"the log",
     [](const std::string& d) {
         std::vector<std::string> names;
         const time_t now = time(nullptr);
         // As many as the logs kept, so that none is put away as old.
         for (time_t at = now - 1; at < now - 1 + DP_LOG_KEEP; at++) {
             struct tm local;
             char name[32];
             if (localtime_r(&at, &local) && dpLogName(&local, name, sizeof name)) names.push_back(d + "/logs/" + name);
         }
         return names;
     },
     [](const std::string& d) { startLog((d + "/logs").c_str()); },
     "log: cannot write "},
};

// Where the program adds to a file, a file that has another name too (a hard
// link): its lines would land in that other name's file, wherever it lies.
const AtName kHardLink = {"a hard link to a file outside", false, true, false,
                          [](const std::string& at, const std::string& o) {
                              return link((o + "/victim").c_str(), at.c_str()) == 0;
                          }};

TEST(NotAFile, TheLogAndTheRestartTraceFollowNoLinkAndWaitOnNoPipe) {
    TempDir t;
    std::vector<AtName> kinds(std::begin(kAtTemp), std::end(kAtTemp));
    kinds.push_back(kHardLink);
    for (const AtName& k : kinds) {
        for (const Appender& w : kAppenders) {
            SCOPED_TRACE(std::string(w.name) + " given " + k.name + " at its name");
            const std::string base = t.path + "/" + std::to_string(&k - kinds.data()) + "_" + std::to_string(&w - kAppenders),
                              dir = base + "/user";
            std::filesystem::create_directories(dir + "/logs");
            const std::string outside = makeOutside(base);
            const std::vector<std::string> names = w.names(dir);
            for (const std::string& at : names) ASSERT_TRUE(k.make(at, outside));
            const std::string said = saidInChild(base, [&] {
                std::vector<int> readers;
                for (const std::string& at : names)
                    if (k.reader) readers.push_back(open(at.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
                w.write(dir);
                fprintf(stderr, "went on\n");
                for (int fd : readers) close(fd);
                return std::string("ended");
            });
            expectOutsideUntouched(outside);
            // What is not a file, or a link, is refused, said once, and the
            // run goes on; a file there (the player's own, or one of a start
            // in the same second) is added to.
            EXPECT_EQ(timesIn(said, w.line), k.said ? 1u : 0u) << said;
            size_t named = 0;
            for (const std::string& at : names) named += timesIn(said, w.line + at + ": ");
            EXPECT_EQ(named, k.said ? 1u : 0u) << "one line names the file\n" << said;
            if (&k == &kinds.back()) {
                EXPECT_EQ(timesIn(said, ": Is a file with " + std::to_string(names.size() + 1) +
                                            " names (hard links), which is not written through\n"),
                          1u)
                    << said;
            }
            if (k.said) {
                EXPECT_NE(said.find("went on"), std::string::npos) << said;
                continue;
            }
            size_t grown = 0;
            const std::string before = std::string(k.name) == "nothing" ? "" : "left";
            for (const std::string& at : names) {
                const std::string text = fileText(at);
                EXPECT_EQ(text.rfind(before, 0), 0u) << at << ": " << text;
                grown += text.size() > before.size() ? 1 : 0;
            }
            EXPECT_EQ(grown, 1u) << "the run's lines are added to the file there";
        }
    }
}

}  // namespace
