#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fixtures/wait_for.h"
#include "libetc.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> calls{0};
std::atomic<bool> spuOffMain{true};
std::thread::id mainThread;

void count() {
    if (std::this_thread::get_id() == mainThread) spuOffMain = false;
    calls.fetch_add(1);
}

// The sound ticks ride on this callback, so its rate is the music's tempo:
// it is called on a thread of its own and never faster than the 60 blanks a
// second of NTSC. How close to 60 it comes is measured in
// bench/kit_vblank_bench: a loaded machine starves the thread, which then
// skips blanks, so the test waits for calls rather than for a time.
TEST(SpuVblank, CallbackFiresAtMostSixtyTimesASecondOnItsOwnThread) {
    mainThread = std::this_thread::get_id();
    SetVideoMode(MODE_NTSC);
    calls = 0;
    const Clock::time_point t0 = Clock::now();
    VSyncCallback(count);
    EXPECT_TRUE(qzktest::waitFor([] { return calls.load() >= 60; }));
    VSyncCallback(nullptr);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    EXPECT_LE(calls.load(), (int)(secs * 60) + 2);
    EXPECT_TRUE(spuOffMain.load());
}

}  // namespace
