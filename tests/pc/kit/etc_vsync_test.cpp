#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fixtures/wait_for.h"
#include "kit_clock.h"
#include "libetc.h"
#include "psyx.h"

namespace {

using qzktest::waitFor;

std::atomic<int> ticks{0};
std::atomic<bool> offMain{false};
std::thread::id mainId;

void tick() {
    ticks++;
    if (std::this_thread::get_id() != mainId) offMain = true;
}

void replaceSelf() {
    ticks++;
    // Installing a callback from the callback must not deadlock.
    VSyncCallback(tick);
}

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A starved thread may skip blanks, so the test waits for calls rather than
// for a time, and holds the thread to at most the mode's rate; how close it
// comes to the rate is measured in bench/kit_vblank_bench.
TEST(EtcVSync, CallbackRunsOnItsOwnThreadAtTheModeRate) {
    mainId = std::this_thread::get_id();
    for (int mode : {MODE_NTSC, MODE_PAL}) {
        SetVideoMode(mode);
        ticks = 0;
        offMain = false;
        auto t0 = std::chrono::steady_clock::now();
        VSyncCallback(tick);
        // Enough calls that the other mode's rate would pass the bound below.
        EXPECT_TRUE(waitFor([] { return ticks.load() >= 30; })) << "mode " << mode;
        VSyncCallback(nullptr);
        double secs = seconds(t0);
        int n = ticks.load();
        int rate = mode == MODE_PAL ? 50 : 60;
        EXPECT_LE(n, (int)(secs * rate) + 2) << "mode " << mode;
        EXPECT_TRUE(offMain.load());
        // Stopped: no call after VSyncCallback(null) returned.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        EXPECT_EQ(ticks.load(), n);
    }
    EXPECT_EQ(SetVideoMode(MODE_NTSC), MODE_PAL);
}

TEST(EtcVSync, CallbackMayReplaceItselfAndSuspensionStopsTheClock) {
    ticks = 0;
    VSyncCallback(replaceSelf);
    // The second call is the callback's own replacement's.
    EXPECT_TRUE(waitFor([] { return ticks.load() >= 2; }));

    PsyX_Sys_SetSuspended(1);
    int before = ticks.load(), blanks = VSync(-1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A blank the thread had reached as the clock stopped still calls, once.
    EXPECT_LE(ticks.load(), before + 1);
    EXPECT_EQ(VSync(-1), blanks);
    // Waits on the stopped clock return instead of hanging the caller.
    VSync(0);
    PsyX_WaitForTimestep(1);
    PsyX_WaitForTimestep(1);
    const int stopped = ticks.load();
    PsyX_Sys_SetSuspended(0);
    EXPECT_TRUE(waitFor([stopped] { return ticks.load() > stopped; })) << "the clock runs again";
    VSyncCallback(nullptr);
}

TEST(EtcVSync, VSyncWaitsForBlanks) {
    SetVideoMode(MODE_NTSC);
    int start = VSync(-1);
    auto t0 = std::chrono::steady_clock::now();
    VSync(0);
    VSync(3);
    EXPECT_GE(VSync(-1) - start, 4);
    EXPECT_GE(seconds(t0), 3.0 / 60.0);
}

TEST(EtcVSync, VirtualTimeRunsTheBlanksOnTheFrameLoopOnePerFrame) {
    mainId = std::this_thread::get_id();
    SetVideoMode(MODE_NTSC);
    kitClockSetVirtual(true);
    ticks = 0;
    offMain = false;
    VSyncCallback(replaceSelf);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ticks.load(), 0) << "no thread: the clock stands still between frames";
    int start = VSync(-1);
    for (int i = 0; i < 5; i++) EXPECT_EQ(PsyX_WaitForTimestep(1), 0);
    EXPECT_EQ(ticks.load(), 5);
    EXPECT_FALSE(offMain.load());
    EXPECT_EQ(VSync(-1) - start, 5);
    VSync(0);
    VSync(2);
    EXPECT_EQ(VSync(-1) - start, 8);
    EXPECT_EQ(ticks.load(), 8);
    // A clock moved past many blanks at once runs every one of them, and
    // 50 PAL frames are exactly a second.
    SetVideoMode(MODE_PAL);
    PsyX_WaitForTimestep(1);
    double t0 = PsyX_ClockMs();
    int before = ticks.load();
    PsyX_WaitForTimestep(50);
    EXPECT_NEAR(PsyX_ClockMs() - t0, 1000.0, 1e-3);
    EXPECT_EQ(ticks.load() - before, 50);
    PsyX_AdvanceClockTo(PsyX_ClockMs() - 500);
    EXPECT_EQ(ticks.load() - before, 50) << "the clock never runs back";
    // Back to real time: the thread takes the blanks again.
    kitClockSetVirtual(false);
    EXPECT_EQ(PsyX_VirtualTime(), 0);
    EXPECT_TRUE(waitFor([before] { return ticks.load() - before > 50; }));
    VSyncCallback(nullptr);
    EXPECT_TRUE(offMain.load());
    SetVideoMode(MODE_NTSC);
}

}  // namespace
