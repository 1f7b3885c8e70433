// The readers of files from outside (the data folder, mods, the user folder)
// each given a named pipe, a folder and a device where a file should be: each
// refuses it at once, and those that give a reason name what it is. Each read
// runs in a child with a deadline, since a plain open of a pipe waits for good.
// The writers of the program's own files the same, at a file's name and at
// its .tmp.
#include "fixtures/child_deadline.h"
#include "pc/avi.h"
#include "pc/cache_file.h"
#include "pc/data_lines.h"
#include "pc/file_limits.h"
#include "pc/manifest.h"
#include "pc/mods.h"
#include "pc/port_paths.h"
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
            if (givesWhy) EXPECT_NE(said.find(k.said), std::string::npos) << said;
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
    {"tdWriteFileAtomic at its .tmp", "x.json.tmp",
     [](const std::string& d) {
         char why[300] = "";
         const std::string path = d + "/x.json";
         return atomicSaid(path, tdWriteFileAtomic(path.c_str(), "{}", 2, why, sizeof why), why);
     }},
    {"tdWriteFileAtomic at its name", "x.json",
     [](const std::string& d) {
         char why[300] = "";
         const std::string path = d + "/x.json";
         return atomicSaid(path, tdWriteFileAtomic(path.c_str(), "{}", 2, why, sizeof why), why);
     }},
    {"pcDiscCacheWrite at its .tmp", "find-ITEMS.bin.tmp",
     [](const std::string& d) {
         char why[300] = "";
         const int ok = pcDiscCacheWrite((d + "/find-ITEMS.bin").c_str(), {1, 2, 3}, why, sizeof why);
         return writtenOr(ok != 0, why);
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
    expectEveryWriterRefuses(t.path, {"socket", "Is a socket, not a file", S_IFSOCK, false}, [](const std::string& p) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        if (p.size() >= sizeof a.sun_path) return false;
        memcpy(a.sun_path, p.c_str(), p.size() + 1);
        const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool bound = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (s >= 0) close(s);
        return bound;
    });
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
