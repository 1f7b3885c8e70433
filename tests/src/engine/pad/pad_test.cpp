/*
 * Feeds the pad layer hand-written controller reports and a clock the tests control, then checks
 * what comes back. A test writes raw bytes into PAD.buf, calls PAD.update and reads the result
 * through the getters or straight from PAD's slots, flags and actuator bytes. The fixture's
 * frame() fixes the order of one step: write port 0's report, update, then advance the tick. PAD,
 * LANGUAGE and the two clock variables are global, so SetUp puts them back to a known start before
 * each test.
 */
#include "engine/pad.h"

#include "libpad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The clock as PAD sees it: the current tick, and the amount an update takes off the running
// vibration timers. Tests write both directly to get a long frame or a faster countdown.
int32_t gTick = 0;
int32_t gStep = 1;

// Writes port's single report: buttons given active-high, as a player presses them.
void report(int port, uint16_t buttons, uint8_t status = 0, const uint8_t* sticks = nullptr) {
    uint8_t* b = PAD.buf[port].bytes;
    // Reports are active-low, so a set bit means a button that is up. The inversion happens in int
    // after promotion and the cast keeps the low 16 bits: no buttons gives 0xFFFF.
    uint16_t word = static_cast<uint16_t>(~buttons);
    b[0] = status;
    b[1] = 0x41;
    b[2] = static_cast<uint8_t>(word);
    b[3] = static_cast<uint8_t>(word >> 8);
    // 128 is the middle of a stick's 0 to 255 range, so a report without sticks asks for no
    // direction.
    for (int i = 0; i < 4; i++) b[4 + i] = sticks ? sticks[i] : 128;
}

class Pad : public ::testing::Test {
  protected:
    void SetUp() override {
        gTick = 0;
        gStep = 1;
        LANGUAGE = 0;
        // Both functions read the variables at the moment of the call, so a test's later write to
        // gTick or gStep counts from the next update.
        padSetClock([] { return gTick; }, [] { return gStep; });
        PAD.init(0, 18);
        // Port 0 starts connected with nothing pressed, port 1 absent through status 0xFF. Since
        // frame() rewrites port 0 only, port 1 stays absent unless a test reports on it.
        report(0, 0);
        report(1, 0, 0xFF);
    }
    void TearDown() override {
        PAD.stopDemoPlayback();
        PAD.shutdown();
        padSetClock(nullptr, nullptr);
    }
    // One frame at the current tick, then the clock moves on.
    void frame(uint16_t buttons) {
        report(0, buttons);
        PAD.update();
        gTick++;
    }
};

TEST_F(Pad, RepeatRateTakesTheLowSevenBitsAndZeroBecomesSixteen) {
    // The rate is arg & 0x7F: 0x85 gives 5, while 128 gives 0 and so falls back to 16 just as 0
    // does.
    const struct {
        int32_t arg, rate;
    } cases[] = {{0, 16}, {128, 16}, {18, 18}, {0x85, 5}, {1, 1}};
    for (const auto& c : cases) {
        PAD.init(0, c.arg);
        EXPECT_EQ(PAD.repeatRate, c.rate) << c.arg;
        EXPECT_TRUE(PAD.flags & PAD_FLAG_INITIALISED);
        EXPECT_TRUE(PAD.flags & PAD_FLAG_STARTED);
    }
}

TEST_F(Pad, HeldButtonRepeatsFasterAndFasterAfterItsLastUpTick) {
    frame(0);  // tick 0: the last tick the button is up
    std::vector<int32_t> repeats, presses;
    for (int i = 0; i < 60; i++) {
        int32_t t = gTick;
        frame(PAD_DOWN);
        if (PAD.getRepeated(0) & PAD_DOWN) repeats.push_back(t);
        if (PAD.getPressed(0) & PAD_DOWN) presses.push_back(t);
        EXPECT_EQ(PAD.getHeld(0), PAD_DOWN);
    }
    // Counted from tick 0, the first repeat waits the full rate of 18, the second comes 8 ticks
    // later at 26, and after that the gap stays at 6. The press itself, at tick 1, is not reported
    // as a repeat.
    EXPECT_EQ(repeats, (std::vector<int32_t>{18, 26, 32, 38, 44, 50, 56}));
    EXPECT_EQ(presses, (std::vector<int32_t>{1}));

    frame(0);  // released: the acceleration starts over
    frame(PAD_DOWN);
    EXPECT_EQ(PAD.getPressed(0), PAD_DOWN);
    // The release fell on tick 61 and the new press on 62, so these frames end at tick 78, only 17
    // ticks after the release. The frame after them runs at 79 and completes the 18.
    for (int i = 0; i < 16; i++) frame(PAD_DOWN);
    EXPECT_EQ(PAD.getRepeated(0), 0);
    frame(PAD_DOWN);
    EXPECT_EQ(PAD.getRepeated(0), PAD_DOWN);
}

TEST_F(Pad, RepeatFollowsTheClockNotTheFrameCount) {
    frame(0);
    // One tick short of the rate of 18 counted from the up tick at 0.
    gTick = 17;
    frame(PAD_UP);
    EXPECT_EQ(PAD.getRepeated(0), 0);
    gTick = 40;  // a long frame: one repeat, not several
    frame(PAD_UP);
    EXPECT_EQ(PAD.getRepeated(0), PAD_UP);
}

TEST_F(Pad, FaceButtonsRotateOutsideJapanese) {
    // In languages other than 0, cross reads as circle, circle as triangle and triangle as cross.
    // Square and start keep their places, and all three rotated buttons together map onto the same
    // set.
    const struct {
        int32_t language;
        uint16_t physical, read;
    } cases[] = {
        {0, PAD_CROSS, PAD_CROSS},       {0, PAD_CIRCLE, PAD_CIRCLE},     {0, PAD_TRIANGLE, PAD_TRIANGLE},
        {1, PAD_CROSS, PAD_CIRCLE},      {1, PAD_TRIANGLE, PAD_CROSS},    {1, PAD_CIRCLE, PAD_TRIANGLE},
        {2, PAD_SQUARE, PAD_SQUARE},     {6, PAD_CROSS | PAD_START, PAD_CIRCLE | PAD_START},
        {5, PAD_CROSS | PAD_CIRCLE | PAD_TRIANGLE, PAD_CROSS | PAD_CIRCLE | PAD_TRIANGLE},
    };
    for (const auto& c : cases) {
        LANGUAGE = c.language;
        // Releasing everything between cases makes the next buttons a new press; a button still
        // held from the case before would be missing from getPressed.
        frame(0);
        frame(c.physical);
        EXPECT_EQ(PAD.getHeld(0), c.read) << c.language << " " << c.physical;
        EXPECT_EQ(PAD.getPressed(0), c.read);
    }
}

TEST_F(Pad, ConfirmReadsAsLogicalButtonThirteenOutsideJapanese) {
    LANGUAGE = 2;
    frame(PAD_CROSS);
    EXPECT_TRUE(PAD.getPressed(0) & (1 << PAD.getButtonBit(0, 13)));
}

TEST_F(Pad, DisconnectedControllerReadsNothingAndAHeldButtonPressesAgainOnReturn) {
    frame(PAD_SQUARE);
    EXPECT_EQ(PAD.getPressed(0), PAD_SQUARE);
    frame(PAD_SQUARE);
    EXPECT_EQ(PAD.getPressed(0), 0);
    // Written without frame(), which would report status 0. The data bytes still say square is
    // down, so the zeros below come from the status alone.
    report(0, PAD_SQUARE, 0xFF);
    PAD.update();
    EXPECT_EQ(PAD.getHeld(0), 0);
    EXPECT_EQ(PAD.getPressed(0), 0);
    frame(PAD_SQUARE);
    EXPECT_EQ(PAD.getHeld(0), PAD_SQUARE);
    EXPECT_EQ(PAD.getPressed(0), PAD_SQUARE);
    EXPECT_EQ(PAD.getHeld(1), 0);  // nothing on port 1
}

TEST_F(Pad, MultitapReportsFillEachSlot) {
    uint8_t* b = PAD.buf[0].bytes;
    b[0] = 0;
    b[1] = 0x80;
    const uint16_t buttons[4] = {PAD_START, PAD_L1, 0, PAD_R2};
    for (int slot = 0; slot < 4; slot++) {
        // The four reports follow a two-byte header at 8 bytes each, so slot 3 starts at byte 26.
        uint8_t* r = b + 2 + slot * 8;
        uint16_t word = static_cast<uint16_t>(~buttons[slot]);
        r[0] = slot == 2 ? 0xFF : 0;
        r[1] = 0x41;
        r[2] = static_cast<uint8_t>(word);
        r[3] = static_cast<uint8_t>(word >> 8);
    }
    PAD.update();
    EXPECT_EQ(PAD.getHeld(0), PAD_START);
    EXPECT_EQ(PAD.slots[0][0].held, PAD_START);
    // Only slot 0 of a port answers on this host; the others read as absent.
    EXPECT_EQ(PAD.slots[0][1].held, 0);
    EXPECT_EQ(PAD.slots[0][3].held, 0);
}

TEST_F(Pad, DemoReplacesEveryButtonButStart) {
    PadBuffer records[3] = {};
    // Start is taken from the live controller and not from the record: the third record holds it,
    // yet with nothing pressed that frame reads as cross alone.
    const uint16_t recorded[3] = {PAD_CROSS, PAD_LEFT, PAD_CROSS | PAD_START};
    for (int i = 0; i < 3; i++) {
        uint16_t word = static_cast<uint16_t>(~recorded[i]);
        records[i].bytes[1] = 0x41;
        records[i].bytes[2] = static_cast<uint8_t>(word);
        records[i].bytes[3] = static_cast<uint8_t>(word >> 8);
    }
    LANGUAGE = 2;  // recorded buttons are already in the game's sense
    ASSERT_EQ(PAD.startDemoPlayback(0, records), 1);
    EXPECT_EQ(PAD.startDemoPlayback(0, records), 0);
    EXPECT_EQ(PAD.isDemoPlaying(0), 1);
    EXPECT_EQ(PAD.isDemoPlaying(1), -1);
    frame(PAD_SQUARE | PAD_START);
    EXPECT_EQ(PAD.getHeld(0), PAD_CROSS | PAD_START);
    frame(PAD_SQUARE);
    EXPECT_EQ(PAD.getHeld(0), PAD_LEFT);
    frame(0);
    EXPECT_EQ(PAD.getHeld(0), PAD_CROSS);
    PAD.stopDemoPlayback();
    EXPECT_EQ(PAD.isDemoPlaying(0), 0);
    frame(PAD_CROSS);
    EXPECT_EQ(PAD.getHeld(0), PAD_CIRCLE);
    EXPECT_EQ(PAD.startDemoRecording(), 0);
    EXPECT_EQ(PAD.isDemoRecording(0), 0);
}

TEST_F(Pad, ButtonMapSwapsAndResets) {
    // The map is kept per port: swapping on port 0 leaves port 1's button 13 where it was.
    PAD.swapButtons(0x00, 13, 14);
    EXPECT_EQ(PAD.getButtonBit(0, 13), 14);
    EXPECT_EQ(PAD.getButtonBit(0, 14), 13);
    EXPECT_EQ(PAD.getButtonBit(1, 13), 13);
    PAD.resetButtonMap(0x00);
    EXPECT_EQ(PAD.getButtonBit(0, 13), 13);
}

TEST_F(Pad, VibrationKeepsARunningTimerAndStopsAtZero) {
    EXPECT_EQ(PAD.setVibration(0x00, 1, 10, 200), 0);  // not aligned yet
    frame(0);  // the first stable poll aligns, the second makes vibration ready
    frame(0);
    ASSERT_TRUE(PAD.flags & PAD_FLAG_VIBRATION_READY);
    ASSERT_EQ(PAD.setVibration(0x00, 1, 10, 200), 1);
    EXPECT_EQ(PAD.act[0][1], 200);
    EXPECT_EQ(PAD.slots[0][0].vibrationTimers[1], 10);
    // While a timer runs, a new call changes the strength to 90 but leaves the 10 in place instead
    // of taking 30.
    EXPECT_EQ(PAD.setVibration(0x00, 1, 30, 90), 1);
    EXPECT_EQ(PAD.act[0][1], 90);
    EXPECT_EQ(PAD.slots[0][0].vibrationTimers[1], 10);
    // Each update now takes 4 off the timer: 10, 6, 2, and then 0 rather than -2. Reaching 0 also
    // clears the actuator byte.
    gStep = 4;
    frame(0);
    frame(0);
    EXPECT_EQ(PAD.slots[0][0].vibrationTimers[1], 2);
    EXPECT_EQ(PAD.act[0][1], 90);
    frame(0);
    EXPECT_EQ(PAD.slots[0][0].vibrationTimers[1], 0);
    EXPECT_EQ(PAD.act[0][1], 0);

    // Zero time and strength do cut a running timer short: 50 drops to 0 at once, without an
    // update.
    EXPECT_EQ(PAD.setVibration(0x00, 0, 50, 1), 1);
    EXPECT_EQ(PAD.setVibration(0x00, 0, 0, 0), 1);
    EXPECT_EQ(PAD.slots[0][0].vibrationTimers[0], 0);
    EXPECT_EQ(PAD.act[0][0], 0);

    // Nothing on port 1: refused, and the actuators must be aligned again.
    EXPECT_EQ(PAD.setVibration(0x10, 1, 10, 200), 0);
    EXPECT_EQ(PAD.setVibration(0x00, 1, 10, 200), 0);
}

TEST_F(Pad, ModeLockNeedsAConnectedControllerAndRealignsTheActuators) {
    frame(0);
    frame(0);
    EXPECT_EQ(PAD.lockMode(0x10, 1), 0);
    EXPECT_EQ(PAD.lockMode(0x00, 1), 1);
    // Port 0's lock is the lowest bit of the lock flags. After locking, vibration is no longer
    // ready and the actuators have to be aligned again.
    EXPECT_EQ(PAD.flags & PAD_FLAG_LOCKS, 1);
    EXPECT_FALSE(PAD.flags & (PAD_FLAG_ALIGNED | PAD_FLAG_VIBRATION_READY));
    EXPECT_EQ(PAD.lockMode(0x00, 0), 1);
    EXPECT_EQ(PAD.flags & PAD_FLAG_LOCKS, 0);
}

// A virtual game controller puts port 0 into analog mode, where the left
// stick also drives the d-pad.
TEST_F(Pad, LeftStickAddsDirectionsInAnalogMode) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
    PsyX_UpdateInput();
    // GTEST_SKIP returns from the test body, so the virtual device is detached first; otherwise it
    // would stay attached for later tests.
    if (PadInfoMode(0x00, InfoModeCurExID, 0) != 7) {
        SDL_JoystickDetachVirtual(index);
        PsyX_UpdateInput();
        GTEST_SKIP() << "the virtual joystick is not a game controller here";
    }
    // On x, 64 and below is left, 192 and above is right, and 65 to 191 adds nothing.
    const struct {
        uint8_t x, y;
        uint16_t dirs;
    } cases[] = {{64, 128, PAD_LEFT}, {65, 128, 0}, {191, 128, 0}, {192, 128, PAD_RIGHT},
                 {128, 0, PAD_UP},    {128, 255, PAD_DOWN}, {0, 255, PAD_LEFT | PAD_DOWN}};
    for (const auto& c : cases) {
        // The left stick is the second pair of bytes. The first pair, 10 and 20, is far off centre
        // to show that it adds no direction.
        const uint8_t sticks[4] = {10, 20, c.x, c.y};
        report(0, PAD_SQUARE, 0, sticks);
        PAD.update();
        EXPECT_EQ(PAD.getHeld(0), PAD_SQUARE | c.dirs) << int(c.x) << "," << int(c.y);
        EXPECT_EQ(PAD.slots[0][0].analog[0], 10);
        EXPECT_EQ(PAD.slots[0][0].analog[2], c.x);
    }
    SDL_JoystickDetachVirtual(index);
    PsyX_UpdateInput();
}

}  // namespace
