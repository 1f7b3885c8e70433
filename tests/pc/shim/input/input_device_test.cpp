// Device family, icon setting and prompt cells.
#include "pc/input_device.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Pins the lookups and the small state behind on-screen button prompts: controller types map to a
// family, buttons and keys map to cells of an icon atlas, and SDL events choose the current
// device. The mapping functions are called with plain arguments and compared with fixed tables.
// The event test works on process-wide device and icon settings instead, so its order of calls
// matters, and it puts them back to 0 at its end.
TEST(InputDevice, FamiliesOfControllerTypes) {
    struct Case {
        int type, family;
    } cases[] = {
        {SDL_CONTROLLER_TYPE_XBOX360, 1}, {SDL_CONTROLLER_TYPE_XBOXONE, 1}, {SDL_CONTROLLER_TYPE_PS3, 2},
        {SDL_CONTROLLER_TYPE_PS4, 2},     {SDL_CONTROLLER_TYPE_PS5, 2},     {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO, 3},
        {SDL_CONTROLLER_TYPE_UNKNOWN, 0}, {SDL_CONTROLLER_TYPE_VIRTUAL, 0}, {999, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(inputFamilyFromType(c.type), c.family) << c.type;
    EXPECT_STREQ(inputFamilyName(2), "playstation");
    EXPECT_STREQ(inputFamilyName(7), "generic");
    // The first argument is the setting and the second the detected family. 9 is no valid setting,
    // so the detected 3 is used; 6 is no valid family, so the result is 0.
    EXPECT_EQ(inputIconFamilyFor(1, 2), 1) << "a forced family wins";
    EXPECT_EQ(inputIconFamilyFor(0, 2), 2);
    EXPECT_EQ(inputIconFamilyFor(9, 3), 3);
    EXPECT_EQ(inputIconFamilyFor(0, 6), 0);
}

TEST(InputDevice, PadCellsPerFamily) {
    // Rows: A, B, X, Y, Back, Start, left and right shoulder, D-pad up and right, guide.
    const int buttons[11] = {0, 1, 2, 3, 4, 6, 9, 10, 11, 14, 5};
    // Rows are families 0 to 3, columns follow buttons, and -1 means no icon. Families 0 and 3
    // share face and shoulder cells, but family 0 has none for Back and Start.
    const int want[4][11] = {
        {4, 5, 6, 7, -1, -1, 20, 21, 12, 15, -1},
        {0, 1, 2, 3, 34, 22, 16, 17, 12, 15, -1},
        {8, 9, 10, 11, 35, 23, 18, 19, 12, 15, -1},
        {4, 5, 6, 7, 25, 24, 20, 21, 12, 15, -1},
    };
    for (int f = 0; f < 4; f++)
        for (int i = 0; i < 11; i++) EXPECT_EQ(promptIconPad(f, buttons[i]), want[f][i]) << f << " " << buttons[i];
    const int keys[9] = {8, 20, 41, 58, 79, 80, 81, 82, 4};
    const int keyCells[9] = {29, 28, 26, 27, 33, 32, 31, 30, -1};
    for (int i = 0; i < 9; i++) EXPECT_EQ(promptIconKey(keys[i]), keyCells[i]);
    int u = -1, v = -1;
    ASSERT_EQ(promptIconUV(35, &u, &v), 1);
    EXPECT_EQ(u, 42);
    EXPECT_EQ(v, 112);
    EXPECT_EQ(promptIconUV(36, &u, &v), 0);
    EXPECT_EQ(promptIconUV(-1, &u, &v), 0);
}

TEST(InputDevice, HelpLinePromptsByDevice) {
    const char* t = nullptr;
    // Here 1 means the keyboard and 0 a pad, the reverse of what inputDeviceCurrent returns in the
    // event test.
    EXPECT_EQ(promptIconAction(1, 2, 2, &t), -1);
    EXPECT_STREQ(t, "Enter") << "confirm is always text on the keyboard";
    EXPECT_EQ(promptIconAction(1, 0, 0, &t), 28);
    EXPECT_STREQ(t, "Q");
    EXPECT_EQ(promptIconAction(0, 0, 4, &t), -1);
    EXPECT_STREQ(t, "Select") << "a generic pad has no Back icon";
    EXPECT_EQ(promptIconAction(0, 2, 4, &t), 35);
    EXPECT_EQ(promptIconAction(0, 1, 2, &t), 0);
    EXPECT_STREQ(t, "A");
    EXPECT_EQ(promptIconAction(0, 3, 6, &t), 15);
    EXPECT_EQ(promptIconAction(0, 1, 7, &t), -1);
    EXPECT_STREQ(t, "");
}

TEST(InputDevice, EventsPickTheDeviceAndAStickPastSixteenThousand) {
    inputDeviceSet(0, 2);
    SDL_Event e = {};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
    // Stick noise must not change the prompts: 15000 gives -1 and leaves device 0, while 17000
    // switches to 1.
    e.caxis.value = 15000;
    EXPECT_EQ(inputDeviceNote(&e), -1);
    EXPECT_EQ(inputDeviceCurrent(), 0);
    e.caxis.value = 17000;
    EXPECT_EQ(inputDeviceNote(&e), 1);
    EXPECT_EQ(inputDeviceCurrent(), 1);
    EXPECT_EQ(inputDeviceFamily(), 0) << "the controller is gone: generic";
    // The stick event left the family at 0, so 2 is put back to show that a key press does not
    // touch it.
    inputDeviceSet(-1, 2);
    e = {};
    e.type = SDL_KEYDOWN;
    EXPECT_EQ(inputDeviceNote(&e), 0);
    EXPECT_EQ(inputDeviceCurrent(), 0);
    EXPECT_EQ(inputDeviceFamily(), 2) << "the family stays for the next pad use";
    e.type = SDL_MOUSEMOTION;
    EXPECT_EQ(inputDeviceNote(&e), -1);
    inputIconSettingSet(7);
    EXPECT_EQ(inputIconSetting(), 0);
    inputIconSettingSet(1);
    EXPECT_EQ(inputIconFamily(), 1);
    inputIconSettingSet(0);
    inputDeviceSet(0, 0);
}

TEST(InputDevice, TheAtlasHasAPlateInEveryCell) {
    for (int c = 0; c < PROMPT_ATLAS_CELLS; c++) {
        int u, v;
        promptIconUV(c, &u, &v);
        EXPECT_NE(PROMPT_ATLAS[(v + 7) * PROMPT_ATLAS_W + u + 1], 0) << c;
        EXPECT_NE(PROMPT_ATLAS[(v + 7) * PROMPT_ATLAS_W + u + 7], 0) << c;
    }
}

}  // namespace
