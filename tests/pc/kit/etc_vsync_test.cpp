#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "libetc.h"
#include "psyx.h"

namespace {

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

TEST(EtcVSync, CallbackRunsOnItsOwnThreadAtTheModeRate) {
    mainId = std::this_thread::get_id();
    for (int mode : {MODE_NTSC, MODE_PAL}) {
        SetVideoMode(mode);
        ticks = 0;
        auto t0 = std::chrono::steady_clock::now();
        VSyncCallback(tick);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        VSyncCallback(nullptr);
        double secs = seconds(t0);
        int n = ticks.load();
        int rate = mode == MODE_PAL ? 50 : 60;
        EXPECT_GE(n, 3) << "mode " << mode;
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
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_GE(ticks.load(), 2);

    PsyX_Sys_SetSuspended(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    int before = ticks.load(), blanks = VSync(-1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ticks.load(), before);
    EXPECT_EQ(VSync(-1), blanks);
    // Waits on the stopped clock return instead of hanging the caller.
    VSync(0);
    PsyX_WaitForTimestep(1);
    PsyX_WaitForTimestep(1);
    PsyX_Sys_SetSuspended(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(ticks.load(), before);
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

}  // namespace
