#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "libetc.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> calls{0};
std::atomic<bool> spuOffMain{true};
std::thread::id mainThread;
Clock::time_point first, last;

void count() {
    if (std::this_thread::get_id() == mainThread) spuOffMain = false;
    Clock::time_point now = Clock::now();
    if (calls.fetch_add(1) == 0) first = now;
    last = now;
}

double measureRate() {
    calls = 0;
    VSyncCallback(count);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    VSyncCallback(nullptr);
    int n = calls.load();
    if (n < 2) return 0.0;
    return (n - 1) / std::chrono::duration<double>(last - first).count();
}

// The sound ticks ride on this callback, so its rate is the music's tempo.
// A loaded machine can starve the thread for a while and skip blanks, so a
// measurement is taken up to three times: a wrong rate fails all three.
TEST(SpuVblank, CallbackFiresSixtyTimesASecondOnItsOwnThread) {
    mainThread = std::this_thread::get_id();
    SetVideoMode(MODE_NTSC);
    double rate = 0.0;
    for (int attempt = 0; attempt < 3; attempt++) {
        rate = measureRate();
        if (rate >= 58.0 && rate <= 62.0) break;
    }
    EXPECT_NEAR(rate, 60.0, 2.0);
    EXPECT_TRUE(spuOffMain.load());
}

}  // namespace
