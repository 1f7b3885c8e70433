#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/env_scope.h"
#include "kit_record.h"
#include "libetc.h"
#include "libgpu.h"
#include "psyx.h"

namespace {

// One frame as the game draws it: environment, a table with one tile,
// scene begin and end, the time step.
void frame(int r, int g, int b) {
    PsyX_BeginScene();
    DRAWENV env;
    SetDefDrawEnv(&env, 0, 0, 320, 240);
    PutDrawEnv(&env);
    OT_TAG ot[2];
    ClearOTagR(ot, 2);
    TILE t;
    setTile(&t);
    setXY0(&t, 0, 0);
    setWH(&t, 320, 240);
    setRGB0(&t, r, g, b);
    addPrim(&ot[1], &t);
    DrawOTag(&ot[1]);
    DrawSync(0);
    PsyX_EndScene();
    PsyX_WaitForTimestep(1);
}

// The headless loop without GL; the GL tests run the same under the
// "offscreen" driver.
TEST(PsyxHeadless, FrameLoopRunsWithoutAWindow) {
    ASSERT_EQ(PsyX_Initialise("qzk_test", 320, 240, 0), 1);
    int w = 0, h = 0;
    PsyX_GetScreenSize(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(PsyX_HasGL(), 0);

    SetVideoMode(MODE_NTSC);
    ResetGraph(0);
    DISPENV disp;
    SetDefDispEnv(&disp, 0, 0, 320, 240);
    PutDispEnv(&disp);
    SetDispMask(1);

    kitRecordStart();
    double t0 = PsyX_ClockMs();
    const unsigned timer0 = PsyX_TimerMs();
    frame(255, 0, 0);
    frame(0, 255, 0);
    frame(0, 0, 248);
    double ms = PsyX_ClockMs() - t0;
    // The host screens' timers (a confirmation's window) follow the frames too.
    EXPECT_NEAR(double(PsyX_TimerMs() - timer0), ms, 1.0);
    kitRecordStop();
    // Headless runs keep virtual time: three time steps move the clock to
    // the third blank from where it stood, however fast they ran.
    EXPECT_EQ(PsyX_VirtualTime(), 1);
    EXPECT_GT(ms, 2000.0 / 60.0);
    EXPECT_LE(ms, 3000.0 / 60.0 + 0.001);

    std::vector<std::string> scene;
    for (int i = 0; i < kitRecordCount(); i++) {
        std::string line = kitRecordLine(i);
        if (line.rfind("PsyX_", 0) == 0 || line.rfind("DrawOTag", 0) == 0) scene.push_back(line);
    }
    std::vector<std::string> want;
    for (int i = 0; i < 3; i++)
        for (const char* s : {"PsyX_BeginScene", "DrawOTag(1)", "PsyX_EndScene", "PsyX_WaitForTimestep(1)"})
            want.emplace_back(s);
    EXPECT_EQ(scene, want);

    std::vector<unsigned char> rgba(320 * 240 * 4);
    ASSERT_EQ(PsyX_ReadScreen(rgba.data(), 320, 240), 1);
    EXPECT_EQ(rgba[0], 0);
    EXPECT_EQ(rgba[2], 255);
    EXPECT_EQ(rgba[3], 255);
    EXPECT_EQ(PsyX_ReadScreen(rgba.data(), 0, 240), 0);
    PsyX_Shutdown();
    PsyX_GetScreenSize(&w, &h);
    EXPECT_EQ(w, 0);
}

TEST(PsyxHeadless, Display24BitForMovies) {
    ResetGraph(0);
    // Two 24-bit pixels in three 16-bit words: (1,2,3) and (250,128,7).
    u_short words[3] = {0x0201, 0xfa03, 0x0780};
    RECT r = {0, 0, 3, 1};
    LoadImage(&r, words);
    DISPENV disp;
    SetDefDispEnv(&disp, 0, 0, 2, 1);
    disp.isrgb24 = 1;
    PutDispEnv(&disp);
    SetDispMask(1);
    unsigned char rgba[8];
    ASSERT_EQ(PsyX_ReadScreen(rgba, 2, 1), 1);
    const unsigned char want[8] = {1, 2, 3, 255, 250, 128, 7, 255};
    for (int i = 0; i < 8; i++) EXPECT_EQ(rgba[i], want[i]) << i;

    // A blanked display shows black.
    SetDispMask(0);
    ASSERT_EQ(PsyX_ReadScreen(rgba, 2, 1), 1);
    EXPECT_EQ(rgba[4], 0);
}

// Without a window, only a driver asked for as headless runs on; any other
// reports no screen, so start-up can say that no window opened.
TEST(PsyxHeadless, OnlyAHeadlessDriverRunsWithoutAWindow) {
    struct {
        const char* driver;
        int result, width;
    } cases[] = {{"nosuchdriver", 0, 0}, {"DUMMY", 1, 320}, {"dummy", 1, 320}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driver);
        qzktest::EnvScope video("SDL_VIDEODRIVER", c.driver);
        testing::internal::CaptureStderr();
        EXPECT_EQ(PsyX_Initialise("qzk_test", 320, 240, 0), c.result);
        std::string err = testing::internal::GetCapturedStderr();
        int w = -1, h = -1;
        PsyX_GetScreenSize(&w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.width ? 240 : 0);
        if (c.result == 0) {
            EXPECT_NE(err.find("kit: no video ("), std::string::npos) << err;
        }
        PsyX_Shutdown();
    }
}

TEST(PsyxHeadless, InitialiseRejectsAnEmptySize) {
    EXPECT_EQ(PsyX_Initialise("qzk_test", 0, 240, 0), 0);
    int w = -1, h = -1;
    PsyX_GetScreenSize(&w, &h);
    EXPECT_EQ(w, 0);
}

}  // namespace
