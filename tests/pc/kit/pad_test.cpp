// The controller library, headless: keyboard presses arrive as SDL events,
// controllers are SDL virtual game controllers.
#include "libpad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>
#include "fixtures/sdl_keys.h"

namespace {

// Holds the values of the latest rumble request and a count of requests, so a test can check both
// what was sent and whether anything was sent at all. It is global because SDL calls back through
// a plain function pointer; SetUp clears it for each test.
struct Rumble {
    int calls;
    Uint16 low, high;
};
Rumble g_rumble;

// Returning 0 tells SDL that the rumble succeeded.
int recordRumble(void*, Uint16 low, Uint16 high)
{
    g_rumble.calls++;
    g_rumble.low = low;
    g_rumble.high = high;
    return 0;
}

// A virtual controller that SDL maps as a standard game controller.
struct VirtualPad {
    int index = -1;
    SDL_Joystick* joy = nullptr;
    SDL_JoystickID instance = -1;

    VirtualPad()
    {
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = "test pad";
        d.Rumble = recordRumble;
        // The result is negative when SDL can't attach the device, so a test should check index
        // before relying on the pad.
        index = SDL_JoystickAttachVirtualEx(&d);
        joy = SDL_JoystickOpen(index);
        instance = SDL_JoystickInstanceID(joy);
        // A raw 0 would reach SDL's controller layer as a trigger pulled about halfway, so both
        // triggers start at the low end of their range.
        axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    }
    // Device indices shift as controllers come and go, so the device to detach is found by its
    // instance ID. The closing update lets the library notice the loss, which is why tests can
    // check the buffers right after a pad is destroyed.
    ~VirtualPad()
    {
        SDL_JoystickClose(joy);
        for (int i = 0; i < SDL_NumJoysticks(); i++)
            if (SDL_JoystickGetDeviceInstanceID(i) == instance)
                SDL_JoystickDetachVirtual(i);
        PsyX_UpdateInput();
    }
    // The new state shows up in a report only after the next PsyX_UpdateInput.
    void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joy, b, down); }
    void axis(SDL_GameControllerAxis a, Sint16 v) { SDL_JoystickSetVirtualAxis(joy, a, v); }
};

using qzktest::key;

// Joins the two button bytes, low byte first. A pressed button is a cleared bit: bytes 0xEF and
// 0xBF give 0xBFEF, which is 0x0010 and 0x4000 held together.
uint16_t buttons(const unsigned char* report)
{
    return uint16_t(report[2] | report[3] << 8);
}

class Pad : public ::testing::Test {
protected:
    // The library writes its reports straight into these buffers, so TearDown stops communication
    // before the fixture is destroyed.
    unsigned char buf[2][PAD_BUFFER_SIZE];

    void SetUp() override
    {
        // Tests rebind entries in these global mappings, so the defaults are restored before each
        // one.
        g_cfg_keyboardMapping = PSYX_DEFAULT_KEYBOARD_MAPPING;
        g_cfg_controllerMapping = PSYX_DEFAULT_CONTROLLER_MAPPING;
        // The filler differs from the report bytes the tests expect, so a byte the library never
        // wrote can't pass by chance.
        std::memset(buf, 0xAA, sizeof buf);
        PadInitDirect(buf[0], buf[1]);
        PadStartCom();
        // Fills the buffers once, so a test can check the idle report without an update of its
        // own.
        PsyX_UpdateInput();
        g_rumble = Rumble{};
    }
    void TearDown() override { PadStopCom(); }
};

TEST_F(Pad, KeyboardFillsPortZeroAsDigitalPad)
{
    const unsigned char idle[8] = {0x00, 0x41, 0xFF, 0xFF, 128, 128, 128, 128};
    EXPECT_EQ(std::memcmp(buf[0], idle, 8), 0);
    EXPECT_EQ(buf[1][0], 0xFF) << "no controller on port 2";
    EXPECT_EQ(PadGetState(0x00), PadStateStable);
    // The high digit of the argument picks the port and the low digit the multitap slot.
    EXPECT_EQ(PadGetState(0x10), PadStateDiscon);
    EXPECT_EQ(PadGetState(0x01), PadStateDiscon) << "no multitap slot 1";
    EXPECT_EQ(PadInfoMode(0x00, InfoModeCurExID, 0), 4);
    EXPECT_EQ(PadInfoAct(0x00, -1, 0), 0) << "a keyboard has no motors";

    struct Case {
        SDL_Scancode sc;
        uint16_t bit;
    };
    // The sixteen keys cover each bit of the button word once.
    const Case cases[] = {
        {SDL_SCANCODE_SPACE, 0x0001},    {SDL_SCANCODE_LEFTBRACKET, 0x0002}, {SDL_SCANCODE_RIGHTBRACKET, 0x0004},
        {SDL_SCANCODE_RETURN, 0x0008},   {SDL_SCANCODE_UP, 0x0010},          {SDL_SCANCODE_RIGHT, 0x0020},
        {SDL_SCANCODE_DOWN, 0x0040},     {SDL_SCANCODE_LEFT, 0x0080},        {SDL_SCANCODE_LCTRL, 0x0100},
        {SDL_SCANCODE_RCTRL, 0x0200},    {SDL_SCANCODE_LSHIFT, 0x0400},      {SDL_SCANCODE_RSHIFT, 0x0800},
        {SDL_SCANCODE_Z, 0x1000},        {SDL_SCANCODE_V, 0x2000},           {SDL_SCANCODE_C, 0x4000},
        {SDL_SCANCODE_X, 0x8000},
    };
    for (const Case& c : cases) {
        key(c.sc, true);
        PsyX_UpdateInput();
        // The cast matters: ~ works on int, so ~0x0001 is -2 and would never equal the report's
        // 0xFFFE.
        EXPECT_EQ(buttons(buf[0]), uint16_t(~c.bit)) << SDL_GetScancodeName(c.sc);
        key(c.sc, false);
        PsyX_UpdateInput();
        EXPECT_EQ(buttons(buf[0]), 0xFFFF) << SDL_GetScancodeName(c.sc);
    }

    // Two keys at once; an unbound key changes nothing; a rebound key counts.
    key(SDL_SCANCODE_C, true);
    key(SDL_SCANCODE_UP, true);
    key(SDL_SCANCODE_Q, true);
    PsyX_UpdateInput();
    // Up (0x0010) turns the low byte from 0xFF to 0xEF, C (0x4000) turns the high byte to 0xBF,
    // and Q leaves no trace.
    EXPECT_EQ(buf[0][2], 0xEF);
    EXPECT_EQ(buf[0][3], 0xBF);
    // Q is already down when it is bound, so the press must count from the held state, without a
    // new key event.
    g_cfg_keyboardMapping.kc_cross = SDL_SCANCODE_Q;
    key(SDL_SCANCODE_C, false);
    key(SDL_SCANCODE_UP, false);
    PsyX_UpdateInput();
    EXPECT_EQ(buttons(buf[0]), uint16_t(~0x4000));
    // SDL's keyboard state outlives the test, so a key left down would show up in the next one.
    key(SDL_SCANCODE_Q, false);
    PsyX_UpdateInput();
    EXPECT_EQ(buttons(buf[0]), 0xFFFF);
}

TEST_F(Pad, ReceiveBuffersStayWhileCommunicationIsStopped)
{
    PadStopCom();
    key(SDL_SCANCODE_RETURN, true);
    PsyX_UpdateInput();
    // Had the press got through, the word would read 0xFFF7.
    EXPECT_EQ(buttons(buf[0]), 0xFFFF);
    EXPECT_EQ(PadGetState(0x00), PadStateDiscon);
    PadStartCom();
    PsyX_UpdateInput();
    EXPECT_EQ(buttons(buf[0]), uint16_t(~0x0008)) << "the key stayed down meanwhile";
    key(SDL_SCANCODE_RETURN, false);
    PsyX_UpdateInput();
}

TEST_F(Pad, MultitapLayout)
{
    // Replaces the direct layout from SetUp, using the same two buffers.
    PadInitMtap(buf[0], buf[1]);
    PadStartCom();
    key(SDL_SCANCODE_X, true);
    PsyX_UpdateInput();
    // Two header bytes are followed by four slots of eight bytes. Square (0x8000) clears the top
    // bit of the high button byte, making it 0x7F.
    const unsigned char expect[PAD_BUFFER_SIZE] = {
        0x00, 0x80,                                      // multitap
        0x00, 0x41, 0xFF, 0x7F, 128, 128, 128, 128,      // slot 0: Square
        0xFF, 0x00, 0xFF, 0xFF, 128, 128, 128, 128,      // slots 1-3 empty
        0xFF, 0x00, 0xFF, 0xFF, 128, 128, 128, 128,
        0xFF, 0x00, 0xFF, 0xFF, 128, 128, 128, 128,
    };
    EXPECT_EQ(std::memcmp(buf[0], expect, PAD_BUFFER_SIZE), 0);
    // The second port still reports a multitap header with nothing plugged in; only its slots read
    // as empty.
    EXPECT_EQ(buf[1][0], 0x00);
    EXPECT_EQ(buf[1][1], 0x80);
    EXPECT_EQ(buf[1][2], 0xFF) << "port 2 slot 0 empty";
    key(SDL_SCANCODE_X, false);
    PsyX_UpdateInput();
}

TEST_F(Pad, ControllerMakesAnAnalogPad)
{
    VirtualPad vp;
    ASSERT_GE(vp.index, 0) << SDL_GetError();
    PsyX_UpdateInput();
    ASSERT_EQ(buf[0][1], 0x73);
    // The pad offers two modes and is in the one at offset 1. Its number, 7, is the high digit of
    // the ID byte 0x73, just as the keyboard's 4 is that of 0x41.
    EXPECT_EQ(PadInfoMode(0x00, InfoModeCurExID, 0), 7);
    EXPECT_EQ(PadInfoMode(0x00, InfoModeCurExOffs, 0), 1);
    EXPECT_EQ(PadInfoMode(0x00, InfoModeIdTable, -1), 2);
    EXPECT_EQ(PadInfoAct(0x00, -1, 0), 2);
    const unsigned char centred[4] = {128, 128, 128, 128};
    EXPECT_EQ(std::memcmp(buf[0] + 4, centred, 4), 0);

    struct ButtonCase {
        SDL_GameControllerButton b;
        uint16_t bit;
    };
    // The guide button has no bit, so pressing it must leave the word at 0xFFFF.
    const ButtonCase presses[] = {
        {SDL_CONTROLLER_BUTTON_A, 0x4000},         {SDL_CONTROLLER_BUTTON_B, 0x2000},
        {SDL_CONTROLLER_BUTTON_X, 0x8000},         {SDL_CONTROLLER_BUTTON_Y, 0x1000},
        {SDL_CONTROLLER_BUTTON_BACK, 0x0001},      {SDL_CONTROLLER_BUTTON_START, 0x0008},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0002}, {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0004},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0400}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0800},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0010},   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0040},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0080}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0020},
        {SDL_CONTROLLER_BUTTON_GUIDE, 0x0000},
    };
    for (const ButtonCase& c : presses) {
        vp.button(c.b, true);
        PsyX_UpdateInput();
        EXPECT_EQ(buttons(buf[0]), uint16_t(~c.bit)) << SDL_GameControllerGetStringForButton(c.b);
        // No update is needed here: the next one, in the following row or the first axis case,
        // picks up the release.
        vp.button(c.b, false);
    }

    // Axes: triggers (resting at -32768 on the virtual device, 0 to SDL's
    // controller) past half press L2 / R2; sticks map -32768..32767 onto
    // 0..255 with a small rest zone at 128.
    struct AxisCase {
        SDL_GameControllerAxis a;
        Sint16 v;
        uint16_t bit;
        int byte;   // analog byte index, -1 none
        int value;
    };
    // A stick byte is (v + 32768) / 256: -16384 gives 64 and 8192 gives 160. By that sum 3000
    // would give 139, but it lies in the rest zone and reads 128. A raw trigger value of 0 is only
    // about half a pull and presses nothing, while 20000 is past half.
    const AxisCase axes[] = {
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, 0x0100, -1, 0},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0, 0x0000, -1, 0},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000, 0x0200, -1, 0},
        {SDL_CONTROLLER_AXIS_LEFTX, -32768, 0, 6, 0},
        {SDL_CONTROLLER_AXIS_LEFTX, 32767, 0, 6, 255},
        {SDL_CONTROLLER_AXIS_LEFTY, 3000, 0, 7, 128},
        {SDL_CONTROLLER_AXIS_LEFTY, -16384, 0, 7, 64},
        {SDL_CONTROLLER_AXIS_RIGHTX, 8192, 0, 4, 160},
        {SDL_CONTROLLER_AXIS_RIGHTY, -4096, 0, 5, 112},
    };
    for (const AxisCase& c : axes) {
        vp.axis(c.a, c.v);
        PsyX_UpdateInput();
        EXPECT_EQ(buttons(buf[0]), uint16_t(~c.bit)) << c.a << " " << c.v;
        if (c.byte >= 0) {
            EXPECT_EQ(buf[0][c.byte], c.value) << c.a << " " << c.v;
        }
        // Puts the axis back to rest before the next case; a byte of -1 marks a trigger, whose
        // rest is -32768 rather than 0.
        vp.axis(c.a, c.byte < 0 ? -32768 : 0);
        PsyX_UpdateInput();
    }

    // A button bound to a stick direction, and an inverted stick.
    g_cfg_controllerMapping.gc_cross = PSYX_PAD_AXIS_NEGATIVE + PSYX_PAD_AXIS + SDL_CONTROLLER_AXIS_LEFTY;
    g_cfg_controllerMapping.gc_axis_left_y = PSYX_PAD_AXIS_NEGATIVE + PSYX_PAD_AXIS + SDL_CONTROLLER_AXIS_LEFTY;
    // One movement tests both bindings: full up presses Cross, and the inverted axis reads 255
    // where it would normally read 0.
    vp.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    PsyX_UpdateInput();
    EXPECT_EQ(buttons(buf[0]), uint16_t(~0x4000));
    EXPECT_EQ(buf[0][7], 255);
    // Centring the stick releases Cross, so the next check sees only the Return key.
    vp.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);

    // The keyboard still plays on port 0.
    key(SDL_SCANCODE_RETURN, true);
    PsyX_UpdateInput();
    EXPECT_EQ(buttons(buf[0]), uint16_t(~0x0008));
    key(SDL_SCANCODE_RETURN, false);
    PsyX_UpdateInput();
}

TEST_F(Pad, SecondControllerTakesPortTwoAndLeaves)
{
    // Held by pointer so that it can be unplugged mid-test, while the buffers are still there to
    // check.
    auto first = std::make_unique<VirtualPad>();
    // Lets the first controller take port 0 before the second one appears.
    PsyX_UpdateInput();
    {
        VirtualPad second;
        PsyX_UpdateInput();
        EXPECT_EQ(PadGetState(0x10), PadStateStable);
        second.button(SDL_CONTROLLER_BUTTON_A, true);
        PsyX_UpdateInput();
        EXPECT_EQ(buf[1][0], 0x00);
        EXPECT_EQ(buf[1][1], 0x73);
        EXPECT_EQ(buttons(buf[1]), uint16_t(~0x4000));
        EXPECT_EQ(buttons(buf[0]), 0xFFFF);
    }
    // No update is called here because the second pad's destructor has already run one;
    // first.reset() below works the same way.
    EXPECT_EQ(PadGetState(0x10), PadStateDiscon);
    EXPECT_EQ(buf[1][0], 0xFF);
    first.reset();
    EXPECT_EQ(buf[0][1], 0x41) << "back to the keyboard's digital pad";
}

TEST_F(Pad, ActuatorsDriveRumble)
{
    // The first byte switches the high-frequency motor on or off, and the second sets the strength
    // of the low-frequency one.
    const unsigned char both[2] = {1, 200}, off[2] = {0, 0}, large[2] = {0, 255};
    PadSetAct(0x00, both, 2); // no controller yet: nothing to shake
    EXPECT_EQ(g_rumble.calls, 0);
    // Leaves the last request at zero, so the later request for both motors is a change.
    PadSetAct(0x00, off, 2);

    VirtualPad vp;
    PsyX_UpdateInput();
    EXPECT_EQ(PadSetActAlign(0x00, both), 1);
    PadSetAct(0x00, both, 2);
    // Multiplying by 257 stretches a byte over 16 bits: 200 becomes 51400 and 255 becomes 0xFFFF.
    EXPECT_EQ(g_rumble.low, 200 * 257);
    EXPECT_EQ(g_rumble.high, 0xFFFF);
    int calls = g_rumble.calls;
    PadSetAct(0x00, both, 2); // the same bytes every frame send nothing new
    EXPECT_EQ(g_rumble.calls, calls);
    PadSetAct(0x00, large, 2);
    EXPECT_EQ(g_rumble.low, 0xFFFF);
    EXPECT_EQ(g_rumble.high, 0);
    PadSetAct(0x00, off, 2);
    EXPECT_EQ(g_rumble.low, 0);
    EXPECT_EQ(g_rumble.high, 0);
    PadSetAct(0x10, both, 2); // port 2 is empty
    // Still 0, so a request for the empty port didn't reach the controller on port 0.
    EXPECT_EQ(g_rumble.low, 0);
}

TEST(PadLookup, NamesToBindingCodes)
{
    struct Case {
        const char* name;
        int key;
        int pad;
    };
    // Names match in any letter case, and one name can be both a key and a button, as "a" is. An
    // axis code is 0x4000 plus the axis number, and a leading minus adds 0x8000, so "-lefty" is
    // 0xC001. The minus is accepted once and only before an axis.
    const Case cases[] = {
        {"NONE", 0, -1},
        {"none", 0, -1},
        {"C", SDL_SCANCODE_C, -2},
        {"left shift", SDL_SCANCODE_LSHIFT, -2},
        {"Return", SDL_SCANCODE_RETURN, -2},
        {"a", SDL_SCANCODE_A, SDL_CONTROLLER_BUTTON_A},
        {"B", SDL_SCANCODE_B, SDL_CONTROLLER_BUTTON_B},
        {"back", -2, SDL_CONTROLLER_BUTTON_BACK},
        {"touchpad", -2, 20},
        {"lefttrigger", -2, 0x4004},
        {"-lefty", -2, 0xC001},
        {"RIGHTX", -2, 0x4002},
        {"-a", -2, -2},
        {"--leftx", -2, -2},
        {"", -2, -2},
        {"nonsense", -2, -2},
    };
    for (const Case& c : cases) {
        // The fallback is -2 because -1 is a real answer, the controller code for "none".
        EXPECT_EQ(PsyX_LookupKeyboardMapping(c.name, -2), c.key) << c.name;
        EXPECT_EQ(PsyX_LookupGameControllerMapping(c.name, -2), c.pad) << c.name;
    }
    // A different fallback from the loop's shows that the caller's own value comes back, not a
    // fixed one.
    EXPECT_EQ(PsyX_LookupKeyboardMapping(nullptr, -7), -7);
    EXPECT_EQ(PsyX_LookupGameControllerMapping(nullptr, -7), -7);
}

} // namespace
