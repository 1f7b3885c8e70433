// Touch in the running program: real finger events through SDL's queue on a
// headless window, the pad word merge, options actions, the mode switch and
// the on-screen controller's shapes.
#include "pc/touch_glue.h"

#include "fixtures/env_scope.h"
#include "pc/cs_nav.h"
#include "pc/cs_rows.h"
#include "psyx.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Filled by the overlay callback, a lambda that captures nothing and so needs a target at
// namespace scope. It outlives a single test, so clear it before collecting.
std::vector<PsyXOverlayShape> gShapes;

class TouchGlue : public ::testing::Test {
  protected:
    // Resets the widgets, the options screen and the touch state before each body, because they
    // outlive a fixture object. Every test then sets QZK_TOUCH before touchRowsInit.
    void SetUp() override {
        ASSERT_EQ(PsyX_Initialise("qzk_test", 320, 240, 0), 1);
        csWidgetsClear();
        csReset();
        touchShutdown();
        testing::internal::CaptureStderr();
    }
    void TearDown() override {
        // Ends the capture begun in SetUp; gtest allows one stderr capturer at a time, so the two
        // calls must stay paired.
        err = testing::internal::GetCapturedStderr();
        touchShutdown();
        csReset();
        csWidgetsClear();
        PsyX_Shutdown();
    }
    std::string err;
    // Takes window pixels and divides by the 320x240 window size, since SDL finger coordinates run
    // from 0 to 1: (160, 120) becomes (0.5, 0.5). Keep the divisors equal to the size given to
    // PsyX_Initialise. SDL copies the event, so a local is enough.
    static void finger(Uint32 type, int64_t id, float x, float y) {
        SDL_Event e = {};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x / 320.0f;
        e.tfinger.y = y / 240.0f;
        SDL_PushEvent(&e);
    }
    // Rebuilds the layout from the current view rectangle, so tests aim at a button's real centre
    // instead of fixed pixels. A bit with no match yields the first button.
    static TpButton button(int bit) {
        TpLayout l;
        int x, y, w, h;
        PsyX_GetViewRect(&x, &y, &w, &h);
        tpLayoutBuild(&l, 320, 240, float(x), float(y), float(w), float(h), 100);
        for (int i = 0; i < l.count; i++)
            if (l.buttons[i].bit == bit) return l.buttons[i];
        return l.buttons[0];
    }
};

TEST_F(TouchGlue, SelectOpensTheScreenOnceOnItsPressEdge) {
    qzktest::EnvScope on("QZK_TOUCH", "on");
    touchRowsInit();
    csInit();
    uint16_t word = 0xFFFF;
    touchPadMerge(&word);
    TpButton sel = button(TP_SELECT);
    finger(SDL_FINGERDOWN, 9, sel.x, sel.y);
    csPump();
    EXPECT_EQ(csIsOpen(), 1);
    finger(SDL_FINGERMOTION, 9, sel.x + 1, sel.y);
    finger(SDL_FINGERUP, 9, sel.x + 1, sel.y);
    csPump();
    EXPECT_EQ(csIsOpen(), 1) << "nothing on the release";
    csShutdown();
}

TEST_F(TouchGlue, ATapBetweenFramesPressesItsButtonForExactlyOneFrame) {
    qzktest::EnvScope on("QZK_TOUCH", "on");
    touchRowsInit();
    TpButton cross = button(TP_CROSS);
    uint16_t word = 0xFFFF;
    // A merge with no finger down, so the press below is new to the next one.
    touchPadMerge(&word);
    finger(SDL_FINGERDOWN, 3, cross.x, cross.y);
    finger(SDL_FINGERUP, 3, cross.x, cross.y);
    // Both events are queued before this merge, so the finger is already up when the frame looks;
    // the press has to be remembered until then.
    word = 0xFFFF;
    EXPECT_EQ(touchPadMerge(&word), TP_CROSS);
    // The word is active low: the merge returns pressed bits as ones and clears the same bits in
    // the word. The cast undoes the promotion to int caused by the complement.
    EXPECT_EQ(word, uint16_t(~TP_CROSS));
    word = 0xFFFF;
    EXPECT_EQ(touchPadMerge(&word), 0);
    EXPECT_EQ(word, 0xFFFF);
}

TEST_F(TouchGlue, AnEmptyQzkTouchTurnsTouchOffWhateverTheRowSays) {
    qzktest::EnvScope off("QZK_TOUCH", "");
    touchRowsInit();
    // Written after touchRowsInit, so the environment has to win over a later row change too.
    csWidgetSet(2, 0, 1);
    EXPECT_EQ(touchMode(), 0);
    EXPECT_EQ(touchShown(), 0);
    TpButton cross = button(TP_CROSS);
    finger(SDL_FINGERDOWN, 3, cross.x, cross.y);
    uint16_t word = 0xFFFF;
    EXPECT_EQ(touchPadMerge(&word), 0);
    finger(SDL_FINGERUP, 3, cross.x, cross.y);
}

TEST_F(TouchGlue, AutoHidesOnKeysAndPadButtonsAndShowsOnATouch) {
    qzktest::EnvScope on("QZK_TOUCH", "auto");
    touchRowsInit();
    EXPECT_EQ(touchMode(), 2);
    EXPECT_EQ(touchShown(), 1) << "no pad connected";
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_J;
    SDL_PushEvent(&e);
    EXPECT_EQ(touchShown(), 0) << "a key hides the controls";
    finger(SDL_FINGERDOWN, 4, 160, 120);
    finger(SDL_FINGERUP, 4, 160, 120);
    EXPECT_EQ(touchShown(), 1) << "a touch shows them";
    // SDL_Event is a union, so the key event's fields are wiped before it is reused for a pad
    // button.
    e = {};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    SDL_PushEvent(&e);
    EXPECT_EQ(touchShown(), 0) << "a pad button hides them";
    uint16_t word = 0xFFFF;
    // The tap at the window centre was not merged either, so this also shows that it left no press
    // behind.
    EXPECT_EQ(touchPadMerge(&word), 0);
    EXPECT_EQ(word, 0xFFFF) << "hidden controls press nothing";
    TpButton cross = button(TP_CROSS);
    finger(SDL_FINGERDOWN, 5, cross.x, cross.y);
    EXPECT_EQ(touchShown(), 1);
    word = 0xFFFF;
    EXPECT_EQ(touchPadMerge(&word), TP_CROSS) << "the touch that shows them also presses";
    finger(SDL_FINGERUP, 5, cross.x, cross.y);
}

TEST_F(TouchGlue, TheOverlayDrawsTheIdleStickAndEveryButton) {
    qzktest::EnvScope on("QZK_TOUCH", "on");
    touchRowsInit();
    csWidgetSet(2, 1, 0);  // opacity 25%
    gShapes.clear();
    // Copies each shape as it arrives, so nothing depends on the pointer after the callback
    // returns.
    touchOverlayShapes([](const PsyXOverlayShape* s) { gShapes.push_back(*s); });
    // Stick base, rim and knob; ten buttons of two bases and a symbol, the
    // four shoulders with two glyphs.
    ASSERT_EQ(gShapes.size(), 3u + 10 * 3 + 4);
    EXPECT_EQ(gShapes[0].kind, 0);
    EXPECT_FLOAT_EQ(gShapes[0].a, 0.025f);
    // The row's 25% scales each shape's own alpha: 0.45 * 0.25 = 0.1125 for the rim, and 0.025 for
    // the base is 0.1 * 0.25.
    EXPECT_FLOAT_EQ(gShapes[1].a, 0.45f * 0.25f);
    int glyphs = 0;
    for (const PsyXOverlayShape& s : gShapes) glyphs += s.kind == 9;
    // Four shoulders with two glyphs each; the other six buttons use a symbol of another kind.
    EXPECT_EQ(glyphs, 8);
    // Indices 0 to 2 are the stick, so L2 takes 3 to 6: two bases, then its two glyphs.
    EXPECT_EQ(gShapes[3].kind, 2) << "L2's box";
    EXPECT_EQ(gShapes[5].kind, 9);
    // 0x1F sets the five low bits, the full-width bottom stroke of the letter.
    EXPECT_EQ(gShapes[5].rows[6], 0x1F) << "the L";
}

// The watch on another thread against the frame's merge and menu layout: the
// touch lock is taken before the options queue lock, never after.
TEST_F(TouchGlue, FingersOnAnotherThreadAgainstTheFrame) {
    qzktest::EnvScope on("QZK_TOUCH", "on");
    touchRowsInit();
    csInit();
    csOpen();
    TpButton cross = button(TP_CROSS);
    // SDL runs event watches on the thread that pushes, so each call here enters the touch code
    // alongside the loop below.
    std::thread t([&] {
        for (int i = 0; i < 300; i++) {
            finger(SDL_FINGERDOWN, 5, cross.x, cross.y);
            finger(SDL_FINGERUP, 5, cross.x, cross.y);
        }
    });
    for (int f = 0; f < 300; f++) {
        uint16_t word = 0xFFFF;
        touchPadMerge(&word);
        touchMenuLayout(nullptr);
        csPump();
    }
    // Join before csShutdown, so no finger event arrives during teardown and the captured button
    // stays alive for the thread.
    t.join();
    csShutdown();
    // How taps and frames interleave varies from run to run, so no press count is checked; the
    // test passes by reaching this point without a deadlock or crash.
    SUCCEED();
}

}  // namespace
