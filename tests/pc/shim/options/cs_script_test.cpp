// The QZK_OPTIONS_SCRIPT steps run by the options screen's frame step: a held
// direction for a count of frames, a confirm, a key pressed for a capture,
// and an unknown letter.
#include "pc/cs_screen.h"

#include "fixtures/env_scope.h"
#include "pc/bindings.h"
#include "pc/cs_nav.h"
#include "pc/cs_rows.h"
#include "pc/input_device.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CsScript : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
        csWidgetsClear();
        csReset();
        controlsScreenReset();
    }
    void TearDown() override {
        inputCapCancel();
        csClose();
        csReset();
        csSetSoundHook(nullptr);
        csShutdown();
        inputDeviceShutdown();
        csWidgetsClear();
        controlsScreenReset();
        inputCfgBindingsShutdown();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    // Opens on tab and runs frames; the cursor after each frame.
    static std::vector<int> run(int tab, int frames) {
        csInit();
        csOpen();
        csSetTab(tab);
        std::vector<int> rows;
        for (int f = 0; f < frames; f++) {
            controlsScreenFrame();
            rows.push_back(csCursor());
        }
        return rows;
    }
};

TEST_F(CsScript, AHeldDownForThirtyFramesThenAConfirm) {
    qzktest::EnvScope script{"QZK_OPTIONS_SCRIPT", "hd:30,c"};
    std::vector<int> rows = run(0, 45);
    // Down at the press, then repeats while held; nothing after the release.
    EXPECT_EQ(rows[0], 1);
    // Held from the script's first frame: the repeats at held frames 16, 22
    // and 26; released on frame 30, before the next.
    EXPECT_EQ(rows[15], 1);
    EXPECT_EQ(rows[16], 2);
    EXPECT_EQ(rows[22], 3);
    EXPECT_EQ(rows[25], 3);
    EXPECT_EQ(rows[26], 4);
    int last = 4;
    for (int f = 30; f < 45; f++) EXPECT_EQ(rows[f], last) << f;
    // The confirm on a Controls row starts waiting for that row's button.
    EXPECT_EQ(csWaitingRow(), last);
    EXPECT_EQ(inputCapState(), INPUT_CAP_WAITING);
}

TEST_F(CsScript, AKeyStepEndsACaptureAndANameWithoutAKeyIsSkipped) {
    qzktest::EnvScope script{"QZK_OPTIONS_SCRIPT", "c,k:No Such Key,k:B"};
    testing::internal::CaptureStderr();
    inputCfgBindingsInit();  // the capture's own event watch
    csInit();
    csOpen();
    csSetTab(0);
    // The keyboard's rows, whatever device was used last.
    csSetDevice(INPUT_DEV_KEYBOARD);
    inputDeviceSet(INPUT_DEV_KEYBOARD, -1);
    for (int f = 0; f < 20; f++) controlsScreenFrame();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("options: the script's key 'No Such Key' has no scancode; the step is skipped\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(csWaitingRow(), -1);
    EXPECT_EQ(inputCapState(), INPUT_CAP_BOUND);
}

TEST_F(CsScript, AnUnknownLetterGoesToThePreviousTab) {
    qzktest::EnvScope script{"QZK_OPTIONS_SCRIPT", "x"};
    run(2, 3);
    EXPECT_EQ(csTab(), 1);
}

}  // namespace
