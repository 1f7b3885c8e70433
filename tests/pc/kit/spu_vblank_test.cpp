#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "libetc.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> calls{0};
std::atomic<bool> offMain{true};
std::thread::id mainThread;
Clock::time_point first, last;

void count() {
    if (std::this_thread::get_id() == mainThread) offMain = false;
    Clock::time_point now = Clock::now();
    if (calls.fetch_add(1) == 0) first = now;
    last = now;
}

// The sound ticks ride on this callback, so its rate is the music's tempo.
// The tolerance allows for a loaded machine.
TEST(SpuVblank, CallbackFiresSixtyTimesASecondOnItsOwnThread) {
    mainThread = std::this_thread::get_id();
    SetVideoMode(MODE_NTSC);
    VSyncCallback(count);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    VSyncCallback(nullptr);
    int n = calls.load();
    ASSERT_GT(n, 30);
    double rate = (n - 1) / std::chrono::duration<double>(last - first).count();
    EXPECT_NEAR(rate, 60.0, 2.0);
    EXPECT_TRUE(offMain.load());
}

}  // namespace
