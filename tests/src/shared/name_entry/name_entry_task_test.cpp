// The shared keyboard task's substates: opening, input, the empty-name
// message, hiding and closing, with the windows a screen's copy shows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shared/name_entry.h"

namespace {

std::vector<int32_t> gShown;

void recordWindows(NameEntry*, Task**, int32_t what) { gShown.push_back(what); }

uint32_t buttonBit(int32_t b) { return 1u << b; }

// An entry with an empty eight-letter name that records its windows.
void startEmpty(NameEntry* e) {
    gShown.clear();
    memset(e, 0, sizeof *e);
    const uint8_t none[1] = {0};
    nameEntryInit(e, none, sizeof none, 8, 2);
    e->showWindows = recordWindows;
}

// Steps the entry until its substate is `until` (at most 100 updates).
int32_t stepUntil(NameEntry* e, int32_t until, uint32_t pressed = 0) {
    NameButtons b = {pressed, pressed, 0};
    for (int i = 0; i < 100; i++) {
        if (e->task.substate == until) return i;
        nameEntryStep(e, nullptr, &b);
    }
    return -1;
}

TEST(NameEntryTask, OpensTakesInputAndShowsTheEmptyNameMessage) {
    NameEntry e;
    startEmpty(&e);
    e.keyboardScale.duration = 10;
    e.messageScale.duration = 10;
    e.task.state = 1;
    EXPECT_LT(0, stepUntil(&e, NAME_ENTRY_INPUT));
    EXPECT_EQ(1, e.active);
    EXPECT_EQ(4096, e.keyboardScale.level);
    ASSERT_EQ(1u, gShown.size());

    e.editor.column = NAME_END_COLUMN;
    e.editor.row = NAME_END_ROW;
    NameButtons confirm = {buttonBit(NAME_BUTTON_CONFIRM), buttonBit(NAME_BUTTON_CONFIRM), 0};
    nameEntryStep(&e, nullptr, &confirm);
    EXPECT_EQ(NAME_ENTRY_EMPTY_NAME, e.task.substate);
    EXPECT_LT(0, stepUntil(&e, 22));
    EXPECT_EQ(0, e.active);
    EXPECT_EQ(NAME_WINDOWS_MESSAGE, gShown.back());
    EXPECT_EQ(-1, stepUntil(&e, 23));  // waits for confirm
    nameEntryStep(&e, nullptr, &confirm);
    EXPECT_EQ(NAME_WINDOWS_MESSAGE_OFF, gShown.back());
    EXPECT_LT(0, stepUntil(&e, NAME_ENTRY_INPUT));
    EXPECT_EQ(1, e.active);
    EXPECT_EQ(0, e.messageScale.level);
}

TEST(NameEntryTask, HideCloseAndGetName) {
    NameEntry e;
    startEmpty(&e);
    e.task.state = 1;
    e.task.substate = NAME_ENTRY_INPUT;
    e.editor.name[0] = 0x1234;
    e.editor.name[1] = 0x1235;
    e.editor.cursor = 6;
    e.hide(&e, 1);
    EXPECT_EQ(2, e.task.state);
    EXPECT_EQ(2, e.editor.cursor);
    EXPECT_EQ(NAME_WINDOWS_HIDE, gShown.back());
    e.hide(&e, 0);
    EXPECT_EQ(1, e.task.state);
    EXPECT_EQ(NAME_ENTRY_INPUT, e.task.substate);
    EXPECT_EQ(NAME_WINDOWS_SHOW, gShown.back());
    // A full name keeps the cursor on its last position.
    for (int i = 0; i < 8; i++) e.editor.name[i] = uint16_t(0x1234 + i);
    e.hide(&e, 1);
    EXPECT_EQ(7, e.editor.cursor);
    e.hide(&e, 0);
    e.editor.name[2] = e.editor.name[3] = e.editor.name[4] = e.editor.name[5] = e.editor.name[6] = e.editor.name[7] =
        NAME_BLANK;

    e.keyboardScale = {10, 0, 4096, 0};
    e.close(&e);
    for (int i = 0; i < 20 && e.task.state == 1; i++) {
        NameButtons none2 = {0, 0, 0};
        nameEntryStep(&e, nullptr, &none2);
    }
    EXPECT_EQ(2, e.task.state);
    EXPECT_EQ(0, e.active);
    EXPECT_EQ(0, e.keyboardScale.level);
    uint8_t out[24];
    memset(out, 0xAA, sizeof out);
    e.getName(&e, out, 16);  // characters the font lacks give nothing
    for (int i = 0; i < 16; i++) EXPECT_EQ(0, out[i]) << i;
    EXPECT_EQ(0xAA, out[16]);
}

}  // namespace
