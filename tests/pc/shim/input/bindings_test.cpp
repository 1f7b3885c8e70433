/*
 * Drives the input bindings as a player would: a test opens a capture for a device and slot,
 * pushes made-up SDL events, and then reads the capture's state and the current configuration.
 * SDL_PushEvent calls event watches on the pushing thread, so a result can be checked right after
 * the push without polling. The configuration and capture state belong to the whole process; the
 * fixture therefore sets the defaults before each test and clears up after it. A finished capture
 * asks for a save, which inputCapFrame carries out, whereas a reset writes at once.
 */
#include "pc/bindings.h"
#include "pc/cs_nav.h"
#include "pc/port_paths.h"
#include "pc/settings.h"

#include "fixtures/disc_builder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// The code is a scancode, a key's position, and not the character it types. A nonzero repeat marks
// the event as coming from a held key. SDL_zero leaves the remaining fields at 0.
SDL_Event keyDown(int scancode, int repeat = 0) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.repeat = static_cast<Uint8>(repeat);
    return e;
}

SDL_Event padButton(int button) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = static_cast<Uint8>(button);
    return e;
}

// The value must fit SDL's signed 16-bit range of -32768 to 32767, because the cast would silently
// change a larger one.
SDL_Event padAxis(int axis, int value) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = static_cast<Sint16>(value);
    return e;
}

class Bindings : public ::testing::Test {
  protected:
    std::string dir, path;
    InputCfg defaults;
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0);
        dir = discTempDir("bindings");
        path = dir + "/settings.ini";
        inputCfgResetState();
        // The path is set before anything can be saved, so the tests write to their own folder and
        // not to the player's settings.
        inputCfgSetPath(path.c_str());
        inputCfgDefaults(&defaults);
        inputCfgApply(&defaults);
        inputCfgBindingsInit();
    }
    void TearDown() override {
        // The events pushed also reached the controls screen's event watch
        // if an earlier test's frame installed it: an Escape pushed there
        // would open the screen, which holds back the pad of every later
        // frame in this process.
        csReset();
        inputCfgBindingsShutdown();
        inputCfgApply(&defaults);
        inputCfgResetState();
        discRemoveTree(dir);
    }
    // Events come through SDL as the player's input would.
    void push(SDL_Event e) { SDL_PushEvent(&e); }
    // Reads a copy of the live configuration. The slot pointer is used unchecked, so device and
    // slot must be ones the configuration has.
    int current(int device, int slot) {
        InputCfg cfg;
        inputCfgCurrent(&cfg);
        return *inputCfgSlot(&cfg, device, slot);
    }
};

// Keyboard codes are SDL scancodes, with 0 for none. On the pad 0 is button a, so none is -1. An
// axis is 0x4000 plus its number, and 0x8000 is added for the negative direction: 0xC001 is axis 1
// pushed negative, or -lefty.
TEST_F(Bindings, NamesAndCodesOfBindings) {
    const struct {
        int code;
        const char* name;
    } keys[] = {{0, "NONE"}, {44, "Space"}, {6, "C"}, {225, "Left Shift"}, {62, "F5"}},
      pads[] = {{-1, "NONE"}, {0, "a"}, {4, "back"}, {0x4004, "lefttrigger"}, {0xC001, "-lefty"}, {0x4000, "leftx"}};
    char buf[64];
    for (const auto& k : keys) {
        EXPECT_EQ(inputCfgKeyName(k.code, buf, sizeof buf), static_cast<int>(strlen(k.name)));
        EXPECT_STREQ(buf, k.name);
        EXPECT_EQ(inputCfgKeyCode(k.name), k.code);
    }
    for (const auto& p : pads) {
        EXPECT_EQ(inputCfgPadName(p.code, buf, sizeof buf), static_cast<int>(strlen(p.name)));
        EXPECT_STREQ(buf, p.name);
        EXPECT_EQ(inputCfgPadCode(p.name), p.code);
    }
    // 512 is the size of SDL's scancode table, so it is the first key code out of range. For the
    // pad, 21 and 0x4006 come directly after the last button and the last axis. A code without a
    // name gives length 0.
    for (int code : {-1, 512, 1000}) EXPECT_EQ(inputCfgKeyName(code, buf, sizeof buf), 0) << code;
    for (int code : {-2, 21, 0x4006, 0x40FF}) EXPECT_EQ(inputCfgPadName(code, buf, sizeof buf), 0) << code;
    EXPECT_EQ(inputCfgKeyName(225, buf, 10), 0);  // "Left Shift" needs 11 bytes
    EXPECT_EQ(inputCfgKeyName(225, buf, 11), 10);
    // An unknown name gives -2, because 0 and -1 already mean none for the keyboard and the pad.
    // Letter case does not matter in names.
    EXPECT_EQ(inputCfgKeyCode(""), -2);
    EXPECT_EQ(inputCfgKeyCode("space"), 44);
    EXPECT_EQ(inputCfgPadCode("LEFTSHOULDER"), 9);
    EXPECT_EQ(inputCfgPadCode("-nothing"), -2);
}

// The reserved scancodes are 42, Backspace, and 58 to 69, F1 to F12. On the pad it is button 4,
// back.
TEST_F(Bindings, ReservedKeysAndButtons) {
    for (int sc = 0; sc < 512; sc++)
        EXPECT_EQ(inputCfgKeyReserved(sc), sc == 42 || (sc >= 58 && sc <= 69)) << sc;
    for (int b = 0; b < 21; b++) EXPECT_EQ(inputCfgPadButtonReserved(b), b == 4) << b;
}

// A slot may exist in the pad word and still not be offered for binding, so unexposed slots,
// out-of-range slots and unknown devices must all give -1 and start nothing.
TEST_F(Bindings, OnlyExposedButtonSlotsCanBeCaptured) {
    const struct {
        int device, slot, result;
    } cases[] = {{0, 3, 0}, {1, 3, 0}, {0, 16, -1}, {1, 16, -1}, {1, 17, -1}, {2, 3, -1},
                 {-1, 3, -1}, {0, 5, -1}, {1, 11, -1}, {0, -1, -1}};
    for (const auto& c : cases) EXPECT_EQ(inputCapBegin(c.device, c.slot), c.result) << c.device << "," << c.slot;
}

TEST_F(Bindings, KeyboardCaptureRefusesReservedKeysAndEscapeCancels) {
    ASSERT_EQ(inputCapBegin(INPUT_DEV_KEYBOARD, INPUT_BTN_CROSS), 0);
    push(keyDown(62));  // F5
    EXPECT_EQ(inputCapState(), INPUT_CAP_WAITING);
    // A refused key does not end the capture; its code is kept so that the refusal can be shown,
    // and the player can press another key.
    EXPECT_EQ(inputCapRefused(), 62);
    push(keyDown(20, 1));  // a key repeat is not a press
    EXPECT_EQ(inputCapState(), INPUT_CAP_WAITING);
    push(keyDown(41));  // Escape
    EXPECT_EQ(inputCapState(), INPUT_CAP_CANCELLED);
    // 6 is the default, C: neither the refused key nor the cancelled capture has changed it.
    EXPECT_EQ(current(INPUT_DEV_KEYBOARD, INPUT_BTN_CROSS), 6);
    push(keyDown(20));  // nothing is captured after the end
    EXPECT_EQ(current(INPUT_DEV_KEYBOARD, INPUT_BTN_CROSS), 6);
}

// An axis must pass 16384, half of its range, so 16384 itself still waits and 20000 binds. The 9
// in the waiting and cancelled rows is L1's default, the left shoulder button. Keys are ignored
// during a pad capture, except Escape.
TEST_F(Bindings, ControllerCaptureTakesButtonsAndAxesPastHalf) {
    const struct {
        SDL_Event event;
        int state, code;
    } cases[] = {
        {padAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16384), INPUT_CAP_WAITING, 9},
        {padAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 20000), INPUT_CAP_BOUND, 0x4004},
        {padAxis(SDL_CONTROLLER_AXIS_LEFTY, -32768), INPUT_CAP_BOUND, 0xC001},
        {padButton(SDL_CONTROLLER_BUTTON_Y), INPUT_CAP_BOUND, 3},
        {padButton(SDL_CONTROLLER_BUTTON_BACK), INPUT_CAP_WAITING, 9},
        {keyDown(20), INPUT_CAP_WAITING, 9},
        {keyDown(41), INPUT_CAP_CANCELLED, 9},
    };
    for (const auto& c : cases) {
        // A case that binds changes L1, so the defaults go back before the next case compares
        // against 9.
        inputCfgApply(&defaults);
        ASSERT_EQ(inputCapBegin(INPUT_DEV_PAD, INPUT_BTN_L1), 0);
        push(c.event);
        EXPECT_EQ(inputCapState(), c.state) << c.event.type;
        EXPECT_EQ(current(INPUT_DEV_PAD, INPUT_BTN_L1), c.code) << c.event.type;
    }
    EXPECT_EQ(inputCapRefused(), 0);
    ASSERT_EQ(inputCapBegin(INPUT_DEV_PAD, INPUT_BTN_L1), 0);
    push(padButton(SDL_CONTROLLER_BUTTON_BACK));
    // A refused pad button is reported as a negative number, which keeps button 4 apart from
    // scancode 4.
    EXPECT_EQ(inputCapRefused(), -5);
    // A keyboard capture ignores the controller.
    ASSERT_EQ(inputCapBegin(INPUT_DEV_KEYBOARD, INPUT_BTN_L1), 0);
    push(padButton(SDL_CONTROLLER_BUTTON_A));
    EXPECT_EQ(inputCapState(), INPUT_CAP_WAITING);
}

// An event can arrive on another thread, while the kit's mapping is read on the main one. The
// captured key is therefore held as pending, and the mapping stays at 6 until inputCapApplyPending
// puts in 44.
TEST_F(Bindings, ACaptureReachesTheKitOnlyOnTheMainThread) {
    ASSERT_EQ(inputCapBegin(INPUT_DEV_KEYBOARD, INPUT_BTN_CROSS), 0);
    SDL_Event e = keyDown(44);
    std::thread watcher([&] { inputCapEvent(&e); });
    watcher.join();
    EXPECT_EQ(g_cfg_keyboardMapping.kc_cross, 6);
    inputCapApplyPending();
    EXPECT_EQ(g_cfg_keyboardMapping.kc_cross, 44);
    // Space was already select's key: both keep it.
    EXPECT_EQ(g_cfg_keyboardMapping.kc_select, 44);
}

// A pressed button is a 0 bit in the pad word, so 0xFFFF means nothing is pressed, and 127 is a
// stick at rest. Holding back goes on after the key is bound; otherwise the press that was just
// bound would also act in the game.
TEST_F(Bindings, InputIsHeldBackUntilEveryButtonIsUp) {
    uint16_t word = 0xFFFE;
    uint8_t analog[4] = {0, 255, 0, 255};
    EXPECT_EQ(inputCapFilterPad(&word, analog), 0);
    ASSERT_EQ(inputCapBegin(INPUT_DEV_KEYBOARD, INPUT_BTN_START), 0);
    EXPECT_EQ(inputCapFilterPad(&word, analog), 1);
    EXPECT_EQ(word, 0xFFFF);
    EXPECT_EQ(analog[0], 127);
    EXPECT_EQ(analog[3], 127);
    push(keyDown(40));
    EXPECT_EQ(inputCapState(), INPUT_CAP_BOUND);
    // The first two frames each have a different button down and are blanked. The third has none
    // down and ends the hold, so the same press in the fourth frame passes through unchanged.
    const uint16_t frames[] = {0xFFF7, 0xBFFF, 0xFFFF, 0xFFF7};
    const int held[] = {1, 1, 0, 0};
    for (int i = 0; i < 4; i++) {
        word = frames[i];
        EXPECT_EQ(inputCapFilterPad(&word, analog), held[i]) << i;
        EXPECT_EQ(word, held[i] ? 0xFFFF : frames[i]);
    }
}

TEST_F(Bindings, ACaptureRequestsASaveThatTheSavePointWrites) {
    ASSERT_EQ(inputCapBegin(INPUT_DEV_KEYBOARD, INPUT_BTN_CROSS), 0);
    push(keyDown(4));  // A
    // The capture itself writes no file; the save it asked for is carried out here, once per
    // frame.
    inputCapFrame();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(discReadFile(path, &bytes));
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("\ncross = A\n"), std::string::npos);
}

// The reset also ends the running capture, and the file is complete without a call to
// inputCapFrame. The changed pad binding, y, must survive the keyboard's reset both in memory and
// in the file.
TEST_F(Bindings, ResetRestoresOneDeviceAndWritesAtOnce) {
    InputCfg cfg = defaults;
    cfg.kb.kc_cross = 4;
    cfg.pad.gc_cross = 3;
    inputCfgApply(&cfg);
    ASSERT_EQ(inputCapBegin(INPUT_DEV_KEYBOARD, INPUT_BTN_CROSS), 0);
    inputCfgReset(INPUT_DEV_KEYBOARD);
    EXPECT_EQ(inputCapState(), INPUT_CAP_IDLE);
    EXPECT_EQ(current(INPUT_DEV_KEYBOARD, INPUT_BTN_CROSS), 6);
    EXPECT_EQ(current(INPUT_DEV_PAD, INPUT_BTN_CROSS), 3);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(discReadFile(path, &bytes));
    std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("\ncross = C\n"), std::string::npos);
    EXPECT_NE(text.find("\ncross = y\n"), std::string::npos);
    inputCfgReset(INPUT_DEV_ALL);
    EXPECT_EQ(current(INPUT_DEV_PAD, INPUT_BTN_CROSS), 0);
}

TEST_F(Bindings, ControllerDatabaseIsLoadedFromTheUserFolder) {
    // The database is read during initialisation, which SetUp has already done, so the bindings
    // are shut down and started again with the new folder.
    inputCfgBindingsShutdown();
    setenv("QZK_USER_DIR", dir.c_str(), 1);
    // The paths are worked out again after the variable changes, and once more after it is
    // removed, so later tests do not keep this folder.
    portPathsReset();
    // SDL takes just the lines whose platform matches the one it runs on, so the count of 1 holds
    // on Linux.
    std::string line = "03000000de2800000000000000000000,Test Pad,a:b0,b:b1,x:b2,y:b3,platform:Linux,\n";
    ASSERT_TRUE(discWriteFile(dir + "/gamecontrollerdb.txt", std::vector<uint8_t>(line.begin(), line.end())));
    testing::internal::CaptureStderr();
    inputCfgBindingsInit();
    std::string err = testing::internal::GetCapturedStderr();
    unsetenv("QZK_USER_DIR");
    portPathsReset();
    EXPECT_NE(err.find("controls: 1 controller mapping(s) loaded from " + dir + "/gamecontrollerdb.txt\n"),
              std::string::npos)
        << err;
}

// A controller database past the settings' size limit is refused by name
// and size, unread (SDL would read it whole); one of exactly the limit is
// read.
TEST_F(Bindings, AControllerDatabaseLargerThanTheLimitIsRefusedUnread) {
    inputCfgBindingsShutdown();
    setenv("QZK_USER_DIR", dir.c_str(), 1);
    portPathsReset();
    const std::string path = dir + "/gamecontrollerdb.txt";
    // The sizes are the limit of 4194304 bytes, one byte more, and 1 GiB. The file at the limit
    // contains nothing but zero bytes, yet it must be reported as read.
    for (const off_t size : {off_t(INPUT_CFG_MAX_FILE), off_t(INPUT_CFG_MAX_FILE) + 1, off_t(1) << 30}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(discWriteFile(path, std::vector<uint8_t>()));
        ASSERT_EQ(0, truncate(path.c_str(), size));  // sparse: no disc space
        testing::internal::CaptureStderr();
        inputCfgBindingsInit();
        const std::string err = testing::internal::GetCapturedStderr();
        // Shut down in each round, so that the next initialisation looks at the file again.
        inputCfgBindingsShutdown();
        const std::string refused = "controls: " + path + " refused: it is " + std::to_string(size) +
                                    " bytes, larger than 4194304: no mapping is read from it\n";
        EXPECT_EQ(err.find(refused) != std::string::npos, size > INPUT_CFG_MAX_FILE) << err;
        EXPECT_EQ(err.find("loaded from " + path) != std::string::npos, size <= INPUT_CFG_MAX_FILE) << err;
    }
    unsetenv("QZK_USER_DIR");
    portPathsReset();
}

TEST_F(Bindings, CaptureWorksWhenTheSettingsHaveNoPlace) {
    inputCfgBindingsShutdown();
    inputCfgResetState();
    // A path of 2000 characters is too long to be accepted, which leaves the settings without a
    // file.
    std::string tooLong(2000, 'x');
    setenv("QZK_SETTINGS", tooLong.c_str(), 1);
    portPathsReset();
    testing::internal::CaptureStderr();
    inputCfgInit();
    std::string err = testing::internal::GetCapturedStderr();
    unsetenv("QZK_SETTINGS");
    portPathsReset();
    EXPECT_NE(err.find("controls: no place for settings.ini, using the defaults\n"), std::string::npos) << err;
    // Without a file the player can still bind keys for this run, and Escape
    // still ends a capture.
    ASSERT_EQ(inputCapBegin(INPUT_DEV_KEYBOARD, INPUT_BTN_CROSS), 0);
    push(keyDown(20));
    EXPECT_EQ(inputCapState(), INPUT_CAP_BOUND);
    EXPECT_EQ(current(INPUT_DEV_KEYBOARD, INPUT_BTN_CROSS), 20);
    ASSERT_EQ(inputCapBegin(INPUT_DEV_KEYBOARD, INPUT_BTN_SQUARE), 0);
    push(keyDown(41));
    EXPECT_EQ(inputCapState(), INPUT_CAP_CANCELLED);
    // The save point has a binding to save but no place to write it, and must not fall back to the
    // path that SetUp had set.
    inputCapFrame();
    std::vector<uint8_t> written;
    EXPECT_FALSE(discReadFile(path, &written));
}

}  // namespace
