// The options screen's controller: opening and closing, keyboard, controller
// and stick events turned into screen actions (queued from the event thread
// to the main thread), held directions repeated, actions run against the
// rows, binding capture, and the pad hidden from the game while it is open.
#pragma once

#include <cstdint>

union SDL_Event;

enum {
    CS_ACT_NONE = 0,
    CS_ACT_UP = 1,
    CS_ACT_DOWN = 2,
    CS_ACT_LEFT = 3,
    CS_ACT_RIGHT = 4,
    CS_ACT_CONFIRM = 5,
    CS_ACT_BACK = 6,
    CS_ACT_TOGGLE = 7,
    CS_ACT_PREV_TAB = 8,
    CS_ACT_NEXT_TAB = 9,
    CS_ACT_ROW_UP = 10,
    CS_ACT_ROW_DOWN = 11,
    CS_ACT_TAP = 0x1000,
    CS_ACT_TAB = 0x2000,
};

enum {
    CS_SND_OPEN = 1,
    CS_SND_CLOSE = 2,
    CS_SND_MOVE = 3,
    CS_SND_CONFIRM = 4,
    CS_SND_CANCEL = 5,
    CS_SND_TAB = 6,
    CS_SND_VALUE = 7,
};

enum { CS_QUEUE_CAP = 32, CS_MESSAGE_CAP = 40 };

struct CsHold {
    int down[4];
    int last;
};

struct CsRepeat {
    int action;
    int frames;
    int stage;
};

int csInit();
int csWatch(void* unused, SDL_Event* event);
int csActionFromEvent(const SDL_Event* event);
void csQueueAction(int action);
void csQueueHold(int action, int down);
void csPump();
int csAct(int action);
int csOpen();
void csClose();
void csSetCursor(int row);
void csSetTab(int tab);
void csSetDevice(int device);
void csSetBlocked(int blocked);
int csFilterPad(uint16_t* buttons, uint8_t analog[4]);
int csIsOpen();
int csDevice();
int csTab();
int csCursor();
int csWaitingRow();
const char* csMessage();
unsigned csNavEpoch();
void csSetSoundHook(void (*hook)(int event));

void csRepeatInit(CsRepeat* repeat);
// The direction to fire this frame, 0 for none.
int csRepeatTick(CsRepeat* repeat, int held);
void csRepeatReset();
void csRepeatFrame(int held);
void csHoldInit(CsHold* hold);
void csHoldSet(CsHold* hold, int action, int down);
int csHoldAction(const CsHold* hold);
int dirIndex(int action);

// Back to the closed start state: queue, holds, latches, cursors (tests).
void csReset();
// Removes the event watch (tests).
void csShutdown();
