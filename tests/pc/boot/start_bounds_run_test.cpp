// The start's reading and logging stay bounded whatever the user folder
// holds, in the running program: a data folder file of a gigabyte is refused
// by its name and size without being read, a cache folder that cannot be
// written is said a few times with its reason once and then counted, and a
// load order naming ten thousand absent mods takes a few lines.
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

int count(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
    return n;
}

class StartBoundsRun : public ::testing::Test {
  protected:
    void SetUp() override {
        tmp = discTempDir("start_bounds_run");
        std::string err;
        ASSERT_TRUE(discBuild(synthStartDisc(synthTables(5)), tmp + "/disc", &img, &err)) << err;
    }
    void TearDown() override { discRemoveTree(tmp); }
    // A start of one frame in the folder `name`, whose user folder is made first.
    ProgramRun start(const std::string& name, const std::string& env = "") {
        return runProgram(tmp + "/" + name, env, {img.cue, "1", "", "0"});
    }
    std::string user(const std::string& name) {
        fs::create_directories(tmp + "/" + name + "/user");
        return tmp + "/" + name + "/user";
    }
    std::string tmp;
    DiscImage img;
};

TEST_F(StartBoundsRun, ADataFileOfAGigabyteIsRefusedByItsNameAndSizeUnread) {
    const std::string field = user("huge") + "/data/field";
    fs::create_directories(field);
    const std::string rows = field + "/stage_rows.txt";
    std::ofstream(rows).close();
    // Sparse: it takes no room on the disk, and a read of it would take a
    // gigabyte of memory.
    fs::resize_file(rows, 1ull << 30);
    ProgramRun r = start("huge", "QZK_LOG=trace QZK_LOG_CHANNELS=data");
    ASSERT_EQ(0, r.code) << r.err.substr(0, 4000);
    EXPECT_EQ(1, count(r.err, rows + ": 1073741824 bytes, more than the 4 MB (4194304 bytes) a data file may hold"))
        << r.err.substr(0, 6000);
}

TEST_F(StartBoundsRun, ACacheFolderThatCannotBeWrittenIsSaidAFewTimesWithItsReasonOnce) {
    // A file where the cache folder should be: no table found can be kept.
    const std::string cache = user("cache") + "/cache";
    std::ofstream(cache) << "a file";
    ProgramRun r = start("cache", "QZK_CACHE_DIR=" + cache);
    ASSERT_EQ(0, r.code) << r.err.substr(0, 4000);
    const int said = count(r.err, "[tables] cannot write " + cache + "/find-");
    EXPECT_EQ(3, said) << r.err.substr(0, 6000);
    EXPECT_EQ(1, count(r.err, "(the disc is searched again next time): Not a directory\n")) << r.err.substr(0, 6000);
    EXPECT_EQ(1, count(r.err, "[tables] ... and ")) << r.err.substr(0, 6000);
    EXPECT_EQ(1, count(r.err, " more files could not be written\n")) << r.err.substr(0, 6000);
    EXPECT_EQ(0, count(r.err, "disc: cannot write")) << r.err.substr(0, 6000);
    EXPECT_EQ("a file", fileText(cache));
}

TEST_F(StartBoundsRun, ALoadOrderOfTenThousandAbsentModsTakesAFewLines) {
    const std::string dir = user("order");
    fs::create_directories(dir + "/mods");
    std::string order;
    for (int i = 0; i < 10000; i++) order += (i ? ", ghost" : "ghost") + std::to_string(i);
    std::ofstream(dir + "/settings.ini") << "[mods]\norder = " << order << "\n";
    ProgramRun r = start("order");
    ASSERT_EQ(0, r.code) << r.err.substr(0, 4000);
    EXPECT_EQ(3, count(r.err, "[mods] the order in settings.ini lists \"ghost")) << r.err.substr(0, 6000);
    EXPECT_EQ(1, count(r.err, "[mods] ... and 9997 more names of the [mods] order: not installed or not valid, "
                              "skipped\n"))
        << r.err.substr(0, 6000);
    EXPECT_LT(count(r.err, "\n"), 200) << r.err.substr(0, 6000);
}

}  // namespace
