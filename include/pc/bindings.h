// Key and controller bindings: the slot table, names of binding codes, the
// capture of a new binding from SDL events, holding pad input back while a
// capture runs, reset to defaults and SDL's controller mapping database.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/settings.h"

union SDL_Event;

enum { INPUT_DEV_KEYBOARD = 0, INPUT_DEV_PAD = 1, INPUT_DEV_ALL = 2 };

enum {
    INPUT_BTN_SQUARE = 0,
    INPUT_BTN_CIRCLE,
    INPUT_BTN_TRIANGLE,
    INPUT_BTN_CROSS,
    INPUT_BTN_L1,
    INPUT_BTN_L2,
    INPUT_BTN_L3,
    INPUT_BTN_R1,
    INPUT_BTN_R2,
    INPUT_BTN_R3,
    INPUT_BTN_START,
    INPUT_BTN_SELECT,
    INPUT_BTN_LEFT,
    INPUT_BTN_RIGHT,
    INPUT_BTN_UP,
    INPUT_BTN_DOWN,
    INPUT_BTN_COUNT,
    INPUT_SLOT_COUNT = 20,
};

enum { INPUT_CAP_IDLE = 0, INPUT_CAP_WAITING = 1, INPUT_CAP_BOUND = 2, INPUT_CAP_CANCELLED = 3 };

enum { INPUT_EXPOSED_KEYBOARD = 11, INPUT_EXPOSED_COUNT = 13 };
// The slots the options screen shows and the settings file always writes, in
// order; the keyboard shows the first 11.
extern const int INPUT_EXPOSED[INPUT_EXPOSED_COUNT];

InputCfg* inputCfgDefaults(InputCfg* cfg);
InputCfg* inputCfgCurrent(InputCfg* cfg);
void inputCfgApply(const InputCfg* cfg);
int* inputCfgSlot(InputCfg* cfg, int device, int slot);
const char* inputCfgSlotName(int slot);
// The comment text a shown slot carries in the settings file, null for a
// slot the options screen does not show.
const char* inputCfgSlotComment(int slot);
int inputCfgIsExposed(int device, int slot);
int inputCfgKeyName(int code, char* buf, size_t cap);
int inputCfgPadName(int code, char* buf, size_t cap);
int inputCfgKeyCode(const char* name);
int inputCfgPadCode(const char* name);
int inputCfgKeyReserved(int scancode);
int inputCfgPadButtonReserved(int button);

int inputCapBegin(int device, int slot);
void inputCapCancel();
int inputCapState();
int inputCapDevice();
int inputCapButton();
int inputCapRefused();
int inputCapEvent(const SDL_Event* event);
int inputCapFilterPad(uint16_t* buttons, uint8_t analog[4]);
void inputCfgReset(int device);

// Loads "gamecontrollerdb.txt" from the executable's folder and the user
// folder, and installs the capture's event watch.
void inputCfgBindingsInit();
// Removes the event watch and returns the capture to idle (tests, shutdown).
void inputCfgBindingsShutdown();

// The lock shared by the capture state and the settings save request. A
// captured binding is handed over here and reaches the kit's records on the
// thread that calls inputCapApplyPending (the main thread).
void inputCapLock();
void inputCapUnlock();
void inputCapApplyPending();
// Takes and clears the save request (0 for none, else who asked, as
// inputCfgWriteNow takes it); call with the lock held.
int inputCapTakeSaveRequestLocked();
void inputCapRequestSaveLocked(int who);
