// QZK_FILE_CACHE_STEP keeps the game's pace of one read per frame. The switch
// is read when the host update is installed, once per process, so each case
// runs in a child process of its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/file.h"
#include "pc/stage_timing.h"

namespace {

int exists(int32_t f) { return f > 0 && f < 100; }
int32_t count(int32_t) { return 1; }
int32_t sector(int32_t f) { return f; }
void pos(int32_t, int32_t, CdlLOC*) {}
void read(int32_t, int32_t, int32_t, void*, int32_t* done) {
    if (done) *done = 1;
}

// Frames until three queued files are all ready.
int framesForThreeFiles(const char* value) {
    if (value) setenv("QZK_FILE_CACHE_STEP", value, 1);
    else unsetenv("QZK_FILE_CACHE_STEP");
    FILE_TABLE = FileTableFuncs{exists, count, sector, pos};
    CD_READER.read = read;
    pcFileCacheInstall();
    for (int32_t f : {1, 2, 3}) FILE_CACHE.request(f);
    int frames = 0;
    while (frames < 10 && (FILE_CACHE.isLoading(1) || FILE_CACHE.isLoading(2) || FILE_CACHE.isLoading(3))) {
        FILE_CACHE.update();
        frames++;
    }
    return frames;
}

TEST(FileCacheStep, SwitchKeepsOneReadPerFrame) {
    struct Case {
        const char* value;
        int frames;
    } cases[] = {{nullptr, 1}, {"", 1}, {"0", 1}, {"0yes", 1}, {"1", 4}, {"yes", 4}};
    for (const Case& c : cases)
        EXPECT_EXIT(exit(framesForThreeFiles(c.value)), ::testing::ExitedWithCode(c.frames), "")
            << (c.value ? c.value : "(unset)");
}

// With stage timing on, the cache tells each new peak of slots in use, how
// many updates a queue took when it took more than one, and the peak at exit.
TEST(FileCacheStep, StageTimingLinesTellPeaksAndQueues) {
    auto run = [] {
        setenv("QZK_STAGE_TIMING", "1", 1);
        stageTimingReset();
        exit(framesForThreeFiles("1"));
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(4),
                "^\\[stage\\] t=0\\.0 f=[0-9]+ file cache: 3 of 64 slots in use \\(new peak\\)\n"
                "\\[stage\\] t=[0-9.]+ f=[0-9]+ file cache: queue of 3 files took 4 updates\n"
                "\\[stage\\] t=[0-9.]+ f=[0-9]+ file cache: peak 3 of 64 slots in use\n$");
}

}  // namespace
