// The battle message box: every line of battle narration. Its owner creates
// a box, calls `show` with a message type and three values, and waits for its
// child slot to empty. The box builds two lines from the battle text and the
// fighters' names, reveals them 3 time units apart, blinks the page arrow and
// waits for confirm; a message may queue a follow-up page shown after that
// press. `finish` closes a box without a press.
#pragma once

#include <cstdint>

#include "engine/task.h"

enum {
    MESSAGE_QUEUE = 9,
    MESSAGE_LINES = 2,
    MESSAGE_FOUND = 3,
    MESSAGE_INTERVAL = 3,
    MESSAGE_CLOSE_WAIT = 20,  // time units after `finish`
    // Substates of the stepping.
    MESSAGE_WAIT_SHOW = 0,
    MESSAGE_REVEAL = 1,
    MESSAGE_REVEAL_WAIT = 2,
    MESSAGE_WAIT_CONFIRM = 3,
    MESSAGE_CLOSING = 4,
};

struct BattleMessageBox {
    Task task;  // `step` holds the time `finish` was called
    int32_t queue[MESSAGE_QUEUE];  // follow-ups: types and values, read from index 1
    int32_t started;
    int32_t shown;  // the line being revealed
    int32_t count;  // lines of the current page
    int32_t interval;
    int32_t shownTime;
    int32_t next;  // last queue index consumed
    int32_t arrowPalette;
    int32_t arrowTime;
    int32_t showArrow;
    int32_t found[MESSAGE_FOUND];  // slots a list message names
    int32_t foundCount;
    void (*show)(Task* box, int32_t type, const int32_t* values);
    void (*finish)(Task* box);
};

// A new box (no task id, the two line windows as children); null when the
// heap cannot hold it.
Task* FIGHTSTG_createMessage();
// Builds the page of message `type` from `values` (d0-d2; null reads zeros).
// A null box does nothing.
void FIGHTSTG_showMessage(Task* box, int32_t type, const int32_t* values);
// The closing wait: the box ends 21 time units later or at the next confirm.
void FIGHTSTG_finishMessage(Task* box);
void FIGHTSTG_updateMessage(Task* task, Task** children);
void FIGHTSTG_stepMessage(BattleMessageBox* box, Task** children);
void FIGHTSTG_drawMessageBox(BattleMessageBox* box);
// The box's frame and, while `showArrow`, the page arrow whose colour row
// cycles 0-4 every more than 3 time units; shared with the confused menu's
// own message.
void battleDrawMessageFrame(int32_t showArrow, int32_t* arrowPalette, int32_t* arrowTime);
// The fighters of `side` that pass list filter `filter`, into `found`.
void FIGHTSTG_findFighters(BattleMessageBox* box, int32_t side, int32_t filter);
