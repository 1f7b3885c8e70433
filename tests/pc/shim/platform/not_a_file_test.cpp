// The readers of files from outside (the data folder, mods, the user folder)
// each given a named pipe, a folder and a device where a file should be: each
// refuses it at once, and those that give a reason name what it is. Each read
// runs in a child with a deadline, since a plain open of a pipe waits for good.
#include "fixtures/child_deadline.h"
#include "pc/avi.h"
#include "pc/data_lines.h"
#include "pc/manifest.h"
#include "pc/mods.h"
#include "pc/port_paths.h"
#include "pc/shim/codec_tools.h"
#include "pc/stage_data.h"
#include "pc/stage_lists_files.h"
#include "pc/warp_stages.h"
#include "pc/wav.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>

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
             char* text = modsReadFile(p.c_str(), 1 << 20, nullptr, nullptr);
             free(text);
             return refusedOr(!text);
         }},
        {"tdReadFile", "x.json",
         [](const std::string& p) {
             uint8_t* bytes = nullptr;
             const int rc = tdReadFile(p.c_str(), &bytes, nullptr);
             free(bytes);
             return refusedOr(rc != 0);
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
            const bool givesWhy = std::string(r.name) != "modsReadFile" && std::string(r.name) != "tdReadFile";
            if (givesWhy) EXPECT_NE(said.find(k.said), std::string::npos) << said;
        }
    }
}

}  // namespace
