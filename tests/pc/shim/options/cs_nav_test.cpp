// The options screen's controller driven by synthesized SDL events through
// its event watch, one csPump per frame.
#include "pc/cs_nav.h"

#include "pc/bindings.h"
#include "pc/cs_rows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The sounds asked for since the last clear, in order. It is a global because the hook is a lambda
// without captures and can reach no fixture member.
std::vector<int> gSounds;

// Gives each test a freshly reset screen with six known rows on tab 1. The screen's state is
// shared by the whole program, so both ends of a test clear it.
class CsNav : public ::testing::Test {
  protected:
    int number = 0;
    // SDL's event subsystem is started before csInit, since the screen listens through an event
    // watch. The sound hook goes in after the reset, so gSounds starts empty.
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
        csWidgetsClear();
        csReset();
        csInit();
        gSounds.clear();
        csSetSoundHook([](int e) { gSounds.push_back(e); });
        // Tab 1: four toggles, a number row (row 4) and a choice (row 5).
        for (int i = 0; i < 6; i++) {
            // Static, so the table stays valid after SetUp returns, whatever the rows keep of it.
            static const char* const names[] = {"a", "b", "c"};
            CsWidget w = {};
            w.kind = i == 4 ? CS_NUMBER : i == 5 ? CS_CHOICE : CS_TOGGLE;
            w.label = "row";
            w.min = 0;
            w.max = 5;
            w.step = 1;
            w.names = names;
            w.count = 3;
            // The returned row index must equal i, because the tests address rows by number: 0-3
            // toggles, 4 the number from 0 to 5, 5 the choice.
            ASSERT_EQ(csWidgetAdd(1, &w), i);
        }
    }
    // A capture a test left waiting is cancelled first, and SDL's events go last, after the screen
    // and the bindings that depend on them have shut down.
    void TearDown() override {
        inputCapCancel();
        csReset();
        csSetSoundHook(nullptr);
        csShutdown();
        csWidgetsClear();
        inputCfgBindingsShutdown();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    // The closing pump spends one frame on the opened screen, so frame 0 of a test starts with its
    // own input.
    void openOn(int tab) {
        csOpen();
        csSetTab(tab);
        csPump();
    }
    // SDL_PushEvent calls the event watches before it returns, so the screen has seen the key at
    // once and no event loop is needed. The effect shows at the next csPump.
    static void key(int scancode, bool down, int repeat = 0) {
        SDL_Event e = {};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
        e.key.repeat = static_cast<Uint8>(repeat);
        SDL_PushEvent(&e);
    }
    static void stick(int axis, int value) {
        SDL_Event e = {};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = static_cast<Uint8>(axis);
        e.caxis.value = static_cast<Sint16>(value);
        SDL_PushEvent(&e);
    }
    static void button(int b, bool down) {
        SDL_Event e = {};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = static_cast<Uint8>(b);
        SDL_PushEvent(&e);
    }
};

TEST_F(CsNav, HeldDownMovesAtThePressThenAtSixteenTwentyTwoTwentySixThirty) {
    openOn(1);
    std::vector<int> moves;
    key(SDL_SCANCODE_DOWN, true);
    int last = csCursor();
    for (int f = 0; f <= 31; f++) {
        if (f == 3) key(SDL_SCANCODE_DOWN, true, 1);  // the system's own key repeat is not a press
        csPump();
        if (csCursor() != last) moves.push_back(f);
        last = csCursor();
    }
    // One step at the press, then after 16 more frames, then 6, then 4 and 4. That takes the
    // cursor from row 0 to row 5; the repeat event pushed at frame 3 adds no move.
    EXPECT_EQ(moves, (std::vector<int>{0, 16, 22, 26, 30}));
    EXPECT_EQ(csCursor(), 5 % 6);
    key(SDL_SCANCODE_DOWN, false);
    for (int f = 0; f < 40; f++) csPump();
    EXPECT_EQ(csCursor(), 5);
    csPump();
    key(SDL_SCANCODE_DOWN, true);
    csPump();
    EXPECT_EQ(csCursor(), 0) << "wraps from the last row to the first";
}

// Both rows get the same 60-frame hold. On a toggle a repeat would flip the value back and forth,
// so only the press counts; the number row steps from 0 and stays at 5 however long the key is
// held.
TEST_F(CsNav, RightRepeatsOnNumberRowsUpToMaxButNeverOnToggles) {
    openOn(1);
    key(SDL_SCANCODE_RIGHT, true);
    for (int f = 0; f < 60; f++) csPump();
    key(SDL_SCANCODE_RIGHT, false);
    EXPECT_EQ(csWidgetGet(1, 0), 1) << "toggled once by the press";
    csSetCursor(4);
    key(SDL_SCANCODE_RIGHT, true);
    for (int f = 0; f < 60; f++) csPump();
    key(SDL_SCANCODE_RIGHT, false);
    EXPECT_EQ(csWidgetGet(1, 4), 5) << "repeats by the step and stops at max";
}

TEST_F(CsNav, AStickPushMovesOnceUntilItComesBackInsideTheCentre) {
    openOn(1);
    int moves = 0, last = csCursor();
    // The first 20000 moves once. 10000 and 8000 are not yet back in the centre, so the next 20000
    // does nothing; 7999 is inside and the 20000 after it makes the second move. 16000 and 16001
    // belong to that same push.
    for (int value : {20000, 20000, 30000, 10000, 8000, 20000, 7999, 20000, 16000, 16001}) {
        stick(SDL_CONTROLLER_AXIS_LEFTY, value);
        csPump();
        moves += csCursor() != last;
        last = csCursor();
    }
    EXPECT_EQ(moves, 2);
    // The right stick is not navigation.
    stick(SDL_CONTROLLER_AXIS_RIGHTY, -7000);
    stick(SDL_CONTROLLER_AXIS_RIGHTY, 30000);
    csPump();
    EXPECT_EQ(csCursor(), last);
}

TEST_F(CsNav, FortyActionsInOneFrameRunThirtyTwo) {
    openOn(1);
    for (int i = 0; i < 40; i++) csQueueAction(CS_ACT_DOWN);
    csPump();
    // 32 steps over six rows end on row 2. Had all 40 run, the cursor would be on row 4, so the
    // check tells the two apart.
    EXPECT_EQ(csCursor(), 32 % 6);
}

TEST_F(CsNav, ButtonsHeldOverTheOpeningNeverReachTheGame) {
    uint8_t analog[4] = {0, 255, 3, 4};
    // Pad words are active low: a pressed button is a 0 bit, so this is 0xBFFF with one button
    // held, and 0xFFFF means nothing pressed.
    const uint16_t cross = static_cast<uint16_t>(~0x4000);
    uint16_t w = cross;
    EXPECT_EQ(csFilterPad(&w, analog), 0);
    EXPECT_EQ(w, cross);
    csOpen();
    // The word is set again before each call because the filter overwrites it. With the screen
    // open the game gets no buttons and sticks centred at 127, and the return value 1 says the
    // input was replaced.
    w = cross;
    EXPECT_EQ(csFilterPad(&w, analog), 1);
    EXPECT_EQ(w, 0xFFFF);
    EXPECT_EQ(analog[0], 127);
    EXPECT_EQ(analog[3], 127);
    csClose();
    for (int f = 0; f < 3; f++) {
        w = cross;
        EXPECT_EQ(csFilterPad(&w, analog), 1);
        EXPECT_EQ(w, 0xFFFF) << "still held after closing";
    }
    // One frame with everything released ends the masking; only after it does the same button pass
    // through again.
    w = 0xFFFF;
    EXPECT_EQ(csFilterPad(&w, analog), 0);
    w = cross;
    EXPECT_EQ(csFilterPad(&w, analog), 0);
    EXPECT_EQ(w, cross) << "a fresh press reaches the game";
}

TEST_F(CsNav, KeysPadButtonsAndTheirActions) {
    struct Case {
        // type 0 is a key with a scancode in code, type 1 a controller button. An action of 0
        // means the input does nothing on the screen, as for the A key and Start.
        int type, code, action;
    } cases[] = {
        {0, SDL_SCANCODE_UP, 1},       {0, SDL_SCANCODE_RETURN, 5},  {0, SDL_SCANCODE_KP_ENTER, 5},
        {0, SDL_SCANCODE_SPACE, 5},    {0, SDL_SCANCODE_ESCAPE, 6},  {0, SDL_SCANCODE_F1, 7},
        {0, SDL_SCANCODE_PAGEUP, 8},   {0, SDL_SCANCODE_E, 9},       {0, SDL_SCANCODE_A, 0},
        {1, SDL_CONTROLLER_BUTTON_A, 5}, {1, SDL_CONTROLLER_BUTTON_B, 6}, {1, SDL_CONTROLLER_BUTTON_BACK, 7},
        {1, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 8}, {1, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 4},
        {1, SDL_CONTROLLER_BUTTON_START, 0},
    };
    for (const Case& c : cases) {
        SDL_Event e = {};
        if (c.type == 0) {
            e.type = SDL_KEYDOWN;
            e.key.keysym.scancode = static_cast<SDL_Scancode>(c.code);
        } else {
            e.type = SDL_CONTROLLERBUTTONDOWN;
            e.cbutton.button = static_cast<Uint8>(c.code);
        }
        EXPECT_EQ(csActionFromEvent(&e), c.action) << c.type << " " << c.code;
    }
}

TEST_F(CsNav, F1OpensAndClosesWithSoundsAndTheEpochGrows) {
    unsigned epoch = csNavEpoch();
    key(SDL_SCANCODE_F1, true);
    csPump();
    EXPECT_EQ(csIsOpen(), 1);
    key(SDL_SCANCODE_E, true);
    key(SDL_SCANCODE_DOWN, true);
    // Pressed and released before the pump runs, yet the move still happens: a short tap between
    // two frames is not lost.
    key(SDL_SCANCODE_DOWN, false);
    csPump();
    EXPECT_EQ(csTab(), 1);
    key(SDL_SCANCODE_F1, true);
    csPump();
    EXPECT_EQ(csIsOpen(), 0);
    EXPECT_EQ(gSounds, (std::vector<int>{CS_SND_OPEN, CS_SND_TAB, CS_SND_MOVE, CS_SND_CLOSE}));
    // One step each for opening, changing tab, moving and closing. The count is compared with its
    // starting value, as it need not begin at 0.
    EXPECT_EQ(csNavEpoch(), epoch + 4);
}

// Releasing the newest direction falls back to an older one still held, here from right to up.
// Releasing an older one, up while down is newer, changes nothing, and with none held the action
// is 0.
TEST_F(CsNav, HeldDirectionsFollowTheLastPressAndFallBackOnRelease) {
    CsHold h;
    csHoldInit(&h);
    csHoldSet(&h, CS_ACT_UP, 1);
    csHoldSet(&h, CS_ACT_RIGHT, 1);
    csHoldSet(&h, CS_ACT_RIGHT, 0);
    EXPECT_EQ(csHoldAction(&h), CS_ACT_UP);
    csHoldSet(&h, CS_ACT_DOWN, 1);
    EXPECT_EQ(csHoldAction(&h), CS_ACT_DOWN);
    csHoldSet(&h, CS_ACT_UP, 0);
    EXPECT_EQ(csHoldAction(&h), CS_ACT_DOWN);
    csHoldSet(&h, CS_ACT_DOWN, 0);
    EXPECT_EQ(csHoldAction(&h), 0);
    EXPECT_EQ(dirIndex(5), -1);
}

TEST_F(CsNav, TapsMoveTheCursorAndConfirmOrStepByZone) {
    openOn(1);
    // A tap is coded as CS_ACT_TAP + zone * 256 + row, so this is zone 3 of row 4. Zone 0 is the
    // label, which needs a second tap to confirm; the bar zones act at once, even on a row the
    // cursor was not on.
    EXPECT_EQ(csAct(CS_ACT_TAP + 3 * 256 + 4), 1);
    EXPECT_EQ(csCursor(), 4);
    EXPECT_EQ(csWidgetGet(1, 4), 1) << "zone 3 of a bar raises the number in one tap";
    EXPECT_EQ(csAct(CS_ACT_TAP + 0 * 256 + 1), 1);
    EXPECT_EQ(csWidgetGet(1, 1), 0) << "a label tap that moved the cursor only moves it";
    EXPECT_EQ(csAct(CS_ACT_TAP + 0 * 256 + 1), 1);
    EXPECT_EQ(csWidgetGet(1, 1), 1) << "a second tap confirms";
    EXPECT_EQ(csAct(CS_ACT_TAP + 2 * 256 + 2), 1);
    EXPECT_EQ(csWidgetGet(1, 2), 1) << "bar zones on a toggle count as its value";
    EXPECT_EQ(csAct(CS_ACT_TAP + 9), 0) << "past the tab's rows";
    EXPECT_EQ(csAct(CS_ACT_TAB + 3), 1);
    EXPECT_EQ(csTab(), 3);
    // The tab is already shown, so nothing changes and the result is 0.
    EXPECT_EQ(csAct(CS_ACT_TAB + 3), 0);
    EXPECT_EQ(csAct(CS_ACT_ROW_DOWN), 0) << "an empty tab";
}

TEST_F(CsNav, ControlsCaptureBindsOrCancelsAndBlocksEverythingElse) {
    openOn(0);
    EXPECT_EQ(csAct(CS_ACT_LEFT), 1);
    EXPECT_EQ(csDevice(), 1) << "left switches the shown device";
    csSetDevice(0);
    EXPECT_EQ(csAct(CS_ACT_CONFIRM), 1);
    EXPECT_EQ(csWaitingRow(), 0);
    EXPECT_EQ(inputCapState(), INPUT_CAP_WAITING);
    EXPECT_EQ(csAct(CS_ACT_TOGGLE), 0) << "F1 while capturing does nothing";
    EXPECT_EQ(csAct(CS_ACT_DOWN), 0);
    // Cancelled behind the screen's back: the screen learns of it only at the next csPump, which
    // clears the waiting row, sets the message and plays the sound.
    inputCapCancel();
    gSounds.clear();
    csPump();
    EXPECT_EQ(csWaitingRow(), -1);
    EXPECT_STREQ(csMessage(), "Cancelled");
    EXPECT_EQ(gSounds, (std::vector<int>{CS_SND_CANCEL}));
    csSetCursor(12);
    EXPECT_EQ(csAct(CS_ACT_CONFIRM), 1);
    EXPECT_EQ(csIsOpen(), 0) << "the Back row closes";
}

TEST_F(CsNav, CaptureMessagesReservedThenBoundAndDefaultsRestored) {
    openOn(0);
    csSetDevice(INPUT_DEV_KEYBOARD);
    EXPECT_EQ(csAct(CS_ACT_CONFIRM), 1);
    ASSERT_EQ(inputCapState(), INPUT_CAP_WAITING);
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_F5;
    // The refused key is still taken by the capture, which returns 1 and keeps waiting. The pump
    // then shows the message without a sound, and the next key, J, completes the same capture.
    EXPECT_EQ(inputCapEvent(&e), 1);
    gSounds.clear();
    csPump();
    EXPECT_STREQ(csMessage(), "That button is reserved");
    EXPECT_EQ(csWaitingRow(), 0) << "still waiting for a usable key";
    EXPECT_TRUE(gSounds.empty());
    e.key.keysym.scancode = SDL_SCANCODE_J;
    EXPECT_EQ(inputCapEvent(&e), 1);
    csPump();
    EXPECT_STREQ(csMessage(), "Bound");
    EXPECT_EQ(csWaitingRow(), -1);
    EXPECT_EQ(gSounds, (std::vector<int>{CS_SND_CONFIRM}));
    csSetCursor(11);
    EXPECT_EQ(csAct(CS_ACT_CONFIRM), 1);
    EXPECT_STREQ(csMessage(), "Defaults restored");
    EXPECT_EQ(csIsOpen(), 1);
}

TEST_F(CsNav, AMovieClosesTheScreenSilentlyAndKeepsItShut) {
    openOn(1);
    gSounds.clear();
    csSetBlocked(1);
    EXPECT_EQ(csIsOpen(), 0);
    // csOpen returns 1 even while blocked, so callers must ask csIsOpen whether the screen is
    // really there.
    EXPECT_EQ(csOpen(), 1);
    EXPECT_EQ(csIsOpen(), 0);
    EXPECT_TRUE(gSounds.empty());
    // The block is lifted here so that the tests that follow can open the screen.
    csSetBlocked(0);
}

}  // namespace
