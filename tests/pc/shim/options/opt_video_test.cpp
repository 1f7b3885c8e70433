// The window, presentation, FPS and volume rows.
#include "pc/opt_video.h"

#include "pc/cs_rows.h"
#include "pc/bindings.h"
#include "pc/settings.h"
#include "pc/snd_volume.h"
#include "psyx.h"

#include "fixtures/env_scope.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Scales are multiples of 320x240, and the tighter side decides: 1920/320 is 6 but 1040/240 is 4,
// so the answer is 4. Results stop at 8 for huge desktops and at 1 for small, zero or negative
// ones.
TEST(OptVideo, LargestScaleAndScaleOfAWindow) {
    EXPECT_EQ(optWindowMaxScale(1920, 1040), 4);
    EXPECT_EQ(optWindowMaxScale(640, 400), 1);
    EXPECT_EQ(optWindowMaxScale(3840, 2160), 8);
    EXPECT_EQ(optWindowMaxScale(7680, 4320), 8);
    EXPECT_EQ(optWindowMaxScale(200, 100), 1);
    EXPECT_EQ(optWindowMaxScale(0, 1080), 1);
    EXPECT_EQ(optWindowMaxScale(-5, -5), 1);
    // A window has a scale when both sides are the same whole multiple, as in 960/320 = 720/240 =
    // 3. Otherwise the result is 0: 640x240 would be 2 across and 1 down.
    EXPECT_EQ(optWindowScaleOf(960, 720, 4), 3);
    EXPECT_EQ(optWindowScaleOf(320, 240, 1), 1);
    EXPECT_EQ(optWindowScaleOf(1000, 700, 4), 0);
    EXPECT_EQ(optWindowScaleOf(1280, 960, 3), 0);  // larger than the desktop offers
    EXPECT_EQ(optWindowScaleOf(640, 240, 4), 0);
}

TEST(OptVideo, FpsCountsWholeSeconds) {
    OptFps c;
    optFpsReset(&c, 5000);
    EXPECT_EQ(c.fps, -1);
    // These 58 ticks end at 5969, still inside the first second, so no figure is ready. The 59th
    // at 6003 gives 59 frames in 1003 ms, which is 58.8 and rounds to 59.
    for (int i = 0; i < 58; i++) optFpsTick(&c, 5000 + i * 17);
    EXPECT_EQ(c.fps, -1);
    optFpsTick(&c, 6003);
    EXPECT_EQ(c.fps, 59);
    EXPECT_EQ(c.frames, 0);
    // The new second starts at the tick that closed the last one, not at 6000, so late ticks do
    // not add up.
    EXPECT_EQ(c.startMs, 6003u);
    // Rounded to the nearest: 60 frames in 1010 ms is 59.4.
    for (int i = 0; i < 59; i++) optFpsTick(&c, 6100);
    optFpsTick(&c, 7013);
    EXPECT_EQ(c.fps, 59);
    // A clock that wraps still measures.
    optFpsReset(&c, 0xFFFFFF00u);
    for (int i = 0; i < 29; i++) optFpsTick(&c, 0xFFFFFF10u);
    // This sum wraps to 744, but the unsigned difference from the start is still 1000 ms, and 30
    // frames in that time give 30.
    optFpsTick(&c, 0xFFFFFF00u + 1000);
    EXPECT_EQ(c.fps, 30);
}

// A window of the dummy video driver stands in for the game's.
class OptVideoWindow : public ::testing::Test {
  protected:
    // The window and the display settings are globals that the code under test writes to, so they
    // are saved here and put back afterwards.
    SDL_Window* saved = nullptr;
    int savedW = 0, savedH = 0, savedBilinear = 0, savedScale = 0;
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        saved = g_window;
        savedW = g_windowWidth;
        savedH = g_windowHeight;
        savedBilinear = g_cfg_bilinearFiltering;
        savedScale = g_cfg_integerScale;
        // 960x720 is exactly 3x, which is why the tests below expect "3x" before a size has been
        // chosen.
        g_window = SDL_CreateWindow("t", 0, 0, 960, 720, SDL_WINDOW_HIDDEN);
        ASSERT_TRUE(g_window) << SDL_GetError();
        csWidgetsClear();
    }
    void TearDown() override {
        csWidgetsClear();
        // The global still points at the test's own window here. It is destroyed before the saved
        // pointer returns, and the video subsystem is closed last.
        SDL_DestroyWindow(g_window);
        g_window = saved;
        g_windowWidth = savedW;
        g_windowHeight = savedH;
        g_cfg_bilinearFiltering = savedBilinear;
        g_cfg_integerScale = savedScale;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    std::string value(int tab, int row) {
        char buf[64];
        csRowValue(tab, 0, row, buf, sizeof buf);
        return buf;
    }
    void windowSize(int* w, int* h) { SDL_GetWindowSize(g_window, w, h); }
};

TEST_F(OptVideoWindow, WindowSizeRowFollowsTheWindowAndResizesIt) {
    qzktest::EnvScope noWindow("QZK_WINDOW", nullptr);
    // Set to 1 on purpose, so that the 0 expected below must come from the init call.
    g_cfg_bilinearFiltering = 1;
    testing::internal::CaptureStderr();
    optionsVideoInit();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_cfg_bilinearFiltering, 0);
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    int max = optWindowMaxScale(usable.w, usable.h);
    // The row offers one entry for each scale that fits the desktop, and the 3x window needs at
    // least three of them to be shown.
    ASSERT_GE(max, 3) << usable.w << "x" << usable.h;
    const CsWidget* size = csRow(1, 1);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->count, max);
    EXPECT_EQ(value(1, 1), "3x");
    EXPECT_EQ(value(1, 0), "Off");
    // Resized by hand to no multiple: the stored value stays.
    SDL_SetWindowSize(g_window, 1000, 700);
    EXPECT_EQ(value(1, 1), "3x");
    // Chosen on the screen: at once.
    csWidgetSet(1, 1, 1);
    int w = 0, h = 0;
    windowSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // The library's own copy of the width has to change along with the real window.
    EXPECT_EQ(g_windowWidth, 640);
    EXPECT_EQ(value(1, 1), "2x");
    // Scaling follows the kit's setting both ways.
    g_cfg_integerScale = 2;
    EXPECT_EQ(value(1, 2), "Aspect");
    csWidgetSet(1, 2, 1);
    EXPECT_EQ(g_cfg_integerScale, 1);
}

TEST_F(OptVideoWindow, QzkWindowKeepsTheStartWindowUntilASizeIsChosen) {
    qzktest::EnvScope window("QZK_WINDOW", "960x720");
    // Stores the entry as if read from the settings file; a null result means it was accepted. It
    // must be there before the init call, since rows take their entries when they register.
    ASSERT_EQ(extEntry("video", "window_size", "2x"), nullptr);
    testing::internal::CaptureStderr();
    optionsVideoInit();
    testing::internal::GetCapturedStderr();
    int w = 0, h = 0;
    windowSize(&w, &h);
    // The stored 2x would give 640x480, so an unchanged 960x720 shows that the variable took
    // precedence at the start.
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 720);
    // A choice on the screen is newer than the variable and is applied: index 0 is 1x.
    csWidgetSet(1, 1, 0);
    windowSize(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
}

TEST_F(OptVideoWindow, LeavingFullscreenReturnsToTheStoredScale) {
    qzktest::EnvScope noWindow("QZK_WINDOW", nullptr);
    testing::internal::CaptureStderr();
    optionsVideoInit();
    csWidgetSet(1, 1, 1);  // 2x
    std::string err = testing::internal::GetCapturedStderr();
    csWidgetSet(1, 0, 1);
    if (!(SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN)) GTEST_SKIP() << "no fullscreen under this driver";
    EXPECT_EQ(value(1, 0), "On");
    EXPECT_EQ(value(1, 1), "2x");  // the stored value shows while fullscreen
    // Gives the window a size that is no multiple, so the 640x480 expected after fullscreen can
    // come only from the stored 2x.
    SDL_SetWindowSize(g_window, 700, 500);
    csWidgetSet(1, 0, 0);
    int w = 0, h = 0;
    windowSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

// The result is -1 while the row is off. Switched on, it starts at 0, because no whole second has
// been measured yet.
TEST_F(OptVideoWindow, ShowFpsCountsOnlyWhileOn) {
    testing::internal::CaptureStderr();
    optionsVideoInit();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(optionsFpsFrame(), -1);
    csWidgetSet(2, 0, 1);
    EXPECT_EQ(optionsFpsFrame(), 0);
    csWidgetSet(2, 0, 0);
    EXPECT_EQ(optionsFpsFrame(), -1);
}

TEST(OptAudio, VolumeRowsReachTheSoundLayer) {
    csWidgetsClear();
    optionsAudioInit();
    ASSERT_EQ(csTabRowCount(4), 4);
    for (int ch = 0; ch < 4; ch++) {
        EXPECT_EQ(csWidgetGet(4, ch), 100);
        // The channels get 35, 40, 45 and 50. Four different values would reveal a row tied to the
        // wrong channel.
        csWidgetSet(4, ch, 35 + ch * 5);
        EXPECT_EQ(sndUserVolume(ch), 35 + ch * 5) << ch;
    }
    // Music at 0 silences the music channel only.
    csWidgetSet(4, 1, 0);
    EXPECT_EQ(sndUserGainPermille(SND_VOL_MUSIC), 0);
    EXPECT_GT(sndUserGainPermille(SND_VOL_EFFECTS), 0);
    // Volumes live in the sound layer and outlast the widgets, so they are set back to 100 for
    // later tests.
    for (int ch = 0; ch < 4; ch++) sndSetUserVolume(ch, 100);
    csWidgetsClear();
}

// Every number row of settings.ini read from the file at its edges: its
// minimum and maximum are taken; one below the minimum and one above the
// maximum are refused as out of range, and the row keeps its default.
TEST(OptNumbers, EveryNumberRowTakesItsEdgesAndRefusesOnePast) {
    // Section and key are copied into strings because the widgets they come from are cleared again
    // before each edge is tried.
    struct Row {
        int tab;
        std::string section, key;
        int min, max, value;
    };
    // Used once to find the number rows and again for each edge, so both passes see the same set.
    auto registerRows = [] {
        optionsAudioInit();
        optionsVideoInit();
    };
    std::vector<Row> rows;
    csWidgetsClear();
    registerRows();
    for (int tab = 1; tab < CS_TAB_COUNT; tab++)
        for (int i = 0; i < csTabRowCount(tab); i++) {
            const CsWidget* w = csRow(tab, i);
            // Only number rows with a key can come from the file. A row without a section of its
            // own is stored under its tab's name.
            if (w->kind == CS_NUMBER && w->key)
                rows.push_back({tab, w->section ? w->section : csTabName(tab), w->key, w->min, w->max, w->value});
        }
    ASSERT_GE(rows.size(), 4u) << "the four volumes at least";
    for (const Row& row : rows) {
        const struct {
            long long value;
            bool taken;
        } edges[] = {{row.min, true}, {row.min - 1LL, false}, {row.max, true}, {row.max + 1LL, false}};
        // Each edge starts from cleared widgets and settings; then the text is parsed and the rows
        // are registered. Registering first would leave them without the entry.
        for (const auto& e : edges) {
            const std::string value = std::to_string(e.value);
            SCOPED_TRACE(row.key + " = " + value);
            csWidgetsClear();
            inputCfgResetState();
            csSettingsInstall();
            InputCfg cfg;
            inputCfgDefaults(&cfg);
            // The rows take their entries when they register, after the read.
            const std::string text = "[" + row.section + "]\n" + row.key + " = " + value + "\n";
            // The parser accepts a number out of range without complaint. The refusal comes when
            // the row registers, so stderr is captured around that step.
            EXPECT_EQ(inputCfgParse(text.c_str(), &cfg, [](const char*) {}), 0);
            testing::internal::CaptureStderr();
            registerRows();
            const std::string err = testing::internal::GetCapturedStderr();
            const std::string refused = "settings: line 2: [" + std::string(csTabName(row.tab)) + "] " + row.key +
                                        ": number out of range: " + value + "\n";
            EXPECT_EQ(csWidgetValueByKey(row.tab, row.key.c_str()), e.taken ? e.value : row.value);
            EXPECT_EQ(err.find(refused) != std::string::npos, !e.taken) << err;
            // Looks for the bare phrase as well, so that an accepted value may not cause a range
            // message about some other row.
            EXPECT_EQ(err.find("number out of range") != std::string::npos, !e.taken) << err;
        }
    }
    csWidgetsClear();
    inputCfgResetState();
    for (int ch = 0; ch < SND_VOL_COUNT; ch++) sndSetUserVolume(ch, 100);
}

}  // namespace

namespace {

TEST(OptDisplay, DialogueWidth139IsTheOriginalWidth) {
    csWidgetsClear();
    // The entry itself is accepted, because the list of offered widths is checked when the row
    // registers.
    ASSERT_EQ(extEntry("display", "talk_box_width", "139"), nullptr);
    testing::internal::CaptureStderr();
    optionsVideoInit();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("settings: [Display] talk_box_width: \"139\" is not offered, using original\n"),
              std::string::npos)
        << err;
    // The row is looked up by its key, so the test does not depend on its place in the tab.
    int row = -1;
    for (int r = 0; r < csTabRowCount(2); r++)
        if (csRow(2, r)->key && std::string(csRow(2, r)->key) == "talk_box_width") row = r;
    ASSERT_GE(row, 0);
    EXPECT_EQ(csWidgetGet(2, row), 0);
    char text[8192];
    ASSERT_GT(extFormat(text, sizeof text), 0);
    // The settings text must hold the replacement, so that the refused "139" is not written back
    // and reported again at the next start.
    EXPECT_NE(std::string(text).find("\ntalk_box_width = original\n"), std::string::npos) << text;
    csWidgetsClear();
}

}  // namespace
