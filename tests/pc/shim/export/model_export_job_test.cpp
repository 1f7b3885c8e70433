// The model export's threaded run (also run under ThreadSanitizer): disc
// files read on the main thread only and handed to the worker through the
// ring of four slots, the same files as a run on the calling thread, the
// one-fighter export refused while the worker runs, no end line after a stop,
// and files the disc cannot give named a few times, then counted.
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "pc/shim/model_export_tools.h"
#include "pc/manifest.h"
#include "pc/plog.h"

namespace {

using codec_test::Bytes;

struct MainOnly : mexp_test::Disc {
    std::thread::id main = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
    ModelExportIo io() { return ModelExportIo{file, this, nullptr}; }
    static const uint8_t* file(void* ud, int32_t num, int32_t* len) {
        MainOnly* d = static_cast<MainOnly*>(ud);
        if (std::this_thread::get_id() != d->main) d->elsewhere++;
        return Disc::file(ud, num, len);
    }
};

class ModelExportThreads : public mexp_test::Bound<MainOnly> {
protected:
    void pumpAll() {
        for (int i = 0; i < 20000 && modelExportActive(); i++) {
            modelExportPump(8);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::string tree(const std::string& root) {
        std::string all;
        for (const char* f : {"model.gltf", "model.bin", "model.png", "model.json"})
            for (const char* d : {"d301", "d012"}) {
                Bytes b = codec_test::readFile(root + "/vaskrel/" + d + "/model/" + f);
                all += std::string(d) + f + std::to_string(b.size()) + ":" + std::string(b.begin(), b.end());
            }
        return all;
    }
};

TEST_F(ModelExportThreads, TheWorkerBuildsFromTheRingWhatTheCallingThreadBuilds) {
    testing::internal::CaptureStderr();
    ASSERT_EQ(modelExportStart("all", 0), 6);
    pumpAll();
    const std::string log = testing::internal::GetCapturedStderr();
    int done = 0, failed = 0, total = 0;
    modelExportCounts(&done, &failed, &total);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(failed, 4);
    EXPECT_EQ(total, 6);
    EXPECT_EQ(disc.elsewhere.load(), 0);
    EXPECT_NE(log.find("[models] Done: 2 models in " + dir.path + "/vaskrel, 4 failed\n"), std::string::npos) << log;
    // Each fighter's files were read once, through the ring.
    EXPECT_EQ(disc.reads[500], 1);
    EXPECT_EQ(disc.reads[501], 1);
    EXPECT_EQ(disc.reads[502], 1);

    codec_test::TempDir other;
    MainOnly d2;
    ModelExportIo io2 = d2.io();
    modelExportSetup(other.path.c_str(), &io2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(modelExportRun("all"), 6);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(tree(other.path), tree(dir.path));
}

TEST_F(ModelExportThreads, OneFighterIsRefusedWhileTheWorkerRuns) {
    // Nothing is fed before the first pump: the worker waits on its first slot.
    ASSERT_EQ(modelExportStart("12", 1), 1);
    EXPECT_EQ(modelExportOne(12), -1);
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/vaskrel/manifest.json"));
    testing::internal::CaptureStderr();
    pumpAll();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::filesystem::exists(dir.path + "/vaskrel/manifest.json"));
    EXPECT_EQ(modelExportOne(12), 0);
}

TEST_F(ModelExportThreads, AStoppedRunWritesNoEndLine) {
    testing::internal::CaptureStderr();
    ASSERT_EQ(modelExportStart("all", 1), 6);
    modelExportPump(8);
    modelExportShutdown();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("Done:"), std::string::npos) << log;
    EXPECT_FALSE(modelExportActive());
    EXPECT_EQ(disc.elsewhere.load(), 0);
    // A later run starts afresh.
    testing::internal::CaptureStderr();
    ASSERT_EQ(modelExportStart("12", 1), 1);
    pumpAll();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Done: 1 models"), std::string::npos);
}

// A disc that gives the fighters file and none of the fighters' own files
// (an image cut short between them): the run on the worker, fed through the
// ring, and the run on the calling thread each name the first few files by
// their disc paths, count the rest in one line, and say no line per
// fighter; each fighter fails and none is written or recorded.
TEST_F(ModelExportThreads, FilesTheDiscCannotGiveAreNamedAFewTimesThenCounted) {
    struct Cut : MainOnly {
        ModelExportIo io() { return ModelExportIo{file, this, name}; }
        static const uint8_t* file(void* ud, int32_t num, int32_t* len) {
            *len = 0;
            return num == MODEL_FIGHTERS_FILE ? MainOnly::file(ud, num, len) : nullptr;
        }
        static int name(void*, int32_t num, char* path, int cap) {
            return snprintf(path, size_t(cap), "AAA/FIGHT/F%04d.BIN", int(num)) < cap;
        }
    } cut;
    const ModelExportIo io = cut.io();
    modelExportSetup(dir.path.c_str(), &io);
    const struct {
        const char* how;
        std::function<int()> run;
    } runs[] = {
        {"on the worker", [&] {
             const int n = modelExportStart("all", 0);
             pumpAll();
             return n;
         }},
        {"on the calling thread", [] { return modelExportRun("all"); }},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.how);
        testing::internal::CaptureStderr();
        ASSERT_EQ(r.run(), 6);
        const std::string log = testing::internal::GetCapturedStderr();
        const std::regex named("\\[models\\] cannot read AAA/FIGHT/F[0-9]{4}\\.BIN from the disc\n");
        EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), named), std::sregex_iterator()),
                  EXP_FAULTS_SHOWN)
            << log;
        EXPECT_NE(log.find("[models] ... and " + std::to_string(6 - EXP_FAULTS_SHOWN) +
                           " more files could not be read from the disc\n[models] Done: 0 models in " + dir.path +
                           "/vaskrel, 6 failed\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("not exported"), std::string::npos) << log;
        EXPECT_EQ(cut.elsewhere.load(), 0);
        EXPECT_FALSE(std::filesystem::exists(dir.path + "/vaskrel/d301")) << log;
        EXPECT_EQ(codec_test::readFile(dir.path + "/vaskrel/manifest.json").size(), 0u) << log;
    }
}

}  // namespace
