/*
 * Reads, replaces and names the key and pad codes in the kit's mapping records, and captures a new
 * binding from the player's next press. inputCapBegin sets the shared capture record waiting; an
 * SDL event watch then ends it with a binding or a cancel. The binding stays pending, because a
 * watch can run on another thread, until inputCapApplyPending moves it into the kit's records. The
 * mutex is not recursive: bindLocked, capEventLocked and the two save-request functions expect it
 * held, while inputCapApplyPending takes it and must be called without it.
 */
#include "pc/bindings.h"

#include "pc/port_paths.h"
#include "pc/settings.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

// The order counts: inputCfgIsExposed searches just the first INPUT_EXPOSED_KEYBOARD entries for
// the keyboard and the whole list for the pad, so an entry's place decides whether the keyboard
// offers it.
const int INPUT_EXPOSED[INPUT_EXPOSED_COUNT] = {14, 15, 12, 13, 3, 1, 2, 0, 4, 7, 10, 16, 17};

namespace {

enum { KEY_CODES = 512, PAD_BUTTON_CODES = 21, PAD_AXIS_CODES = 6, AXIS_HALF = 16384 };
enum { SC_ESCAPE = 41, SC_BACKSPACE = 42, SC_F1 = 58, SC_F12 = 69, PAD_BACK = 4 };
// Clears both flag bits of a pad code, which leaves the axis number.
constexpr int AXIS_MASK = ~(PSYX_PAD_AXIS | PSYX_PAD_AXIS_NEGATIVE);

const char* const SLOT_NAMES[INPUT_SLOT_COUNT] = {
    "square", "circle", "triangle", "cross",     "l1",         "l2",       "l3",          "r1",
    "r2",     "r3",     "start",    "select",    "dpad_left",  "dpad_right", "dpad_up",   "dpad_down",
    "axis_left_x", "axis_left_y", "axis_right_x", "axis_right_y"};

// A null marks a slot that is absent from INPUT_EXPOSED; keep the two in step.
const char* const SLOT_COMMENTS[INPUT_SLOT_COUNT] = {
    "Square", "Circle (cancel)", "Triangle", "Cross (confirm)", "L1", nullptr, nullptr, "R1", nullptr, nullptr,
    "Start (field menu)", nullptr, "D-pad left", "D-pad right", "D-pad up", "D-pad down",
    "Left stick, horizontal", "Left stick, vertical", nullptr, nullptr};

// Each row is the id followed by the codes in slot order. Square, slot 0, is scancode 27 on the
// keyboard and button 2 on the pad; the pad's l2 and r2 are axes 4 and 5, written as 0x4004 and
// 0x4005.
const InputCfg DEFAULTS = {
    {0, 27, 25, 29, 6, 225, 224, 47, 229, 228, 48, 40, 44, 80, 79, 82, 81},
    {0, 2, 1, 3, 0, 9, 0x4004, 7, 10, 0x4005, 8, 6, 4, 13, 14, 11, 12, 0x4000, 0x4001, 0x4002, 0x4003},
};

struct Pending {
    int valid, device, slot, code;
};

struct Capture {
    std::mutex lock;
    // refused is 0 for none, a scancode for a key and ~button for a pad button, so button 4 is
    // kept as -5 and cannot be mistaken for a key. hold keeps the pad muted after a capture until
    // everything is released.
    int state, device, button, refused, hold, dirty;
    Pending pending;
    int watching;
};

Capture cap;

// Treats the members from the square code onward as one int array indexed by slot, so their order
// in the structs must match SLOT_NAMES.
int* codes(InputCfg* cfg, int device) { return device == INPUT_DEV_KEYBOARD ? &cfg->kb.kc_square : &cfg->pad.gc_square; }

// Returns the length written, or 0 when the name is empty or does not fit; after a 0 the buffer
// may hold cut-off text and must not be used.
int copyName(const char* prefix, const char* name, char* buf, size_t cap) {
    if (!name || !name[0]) return 0;
    int n = snprintf(buf, cap, "%s%s", prefix, name);
    if (n < 0 || static_cast<size_t>(n) >= cap) return 0;
    return n;
}

// Ends the capture with a binding; the code reaches the kit's records on the
// main thread.
void bindLocked(int code) {
    cap.pending = Pending{1, cap.device, cap.button, code};
    inputCapRequestSaveLocked(INPUT_CFG_PLAYER);
    cap.state = INPUT_CAP_BOUND;
    cap.hold = 1;
}

// Returns 1 when the capture used the event, 0 when it passed it by. A refused key or button
// counts as used, yet the capture goes on waiting for another press.
int capEventLocked(const SDL_Event* e) {
    switch (e->type) {
    case SDL_KEYDOWN: {
        // A key already held when the capture starts sends repeats, which must not become the
        // binding.
        if (e->key.repeat) return 0;
        int sc = e->key.keysym.scancode;
        // Tested before the device, so Escape also cancels a pad capture and can never be bound.
        if (sc == SC_ESCAPE) {
            cap.state = INPUT_CAP_CANCELLED;
            cap.hold = 1;
            return 1;
        }
        if (cap.device != INPUT_DEV_KEYBOARD) return 0;
        if (inputCfgKeyReserved(sc)) {
            cap.refused = sc;
            return 1;
        }
        if (sc < 1 || sc >= KEY_CODES) return 0;
        bindLocked(sc);
        return 1;
    }
    case SDL_CONTROLLERAXISMOTION: {
        int axis = e->caxis.axis, v = e->caxis.value;
        if (cap.device != INPUT_DEV_PAD || axis < 0 || axis >= PAD_AXIS_CODES) return 0;
        // Half travel is needed, so a drifting stick binds nothing. A value of -20000 on axis 0
        // gives PSYX_PAD_AXIS plus PSYX_PAD_AXIS_NEGATIVE; 20000 gives PSYX_PAD_AXIS alone.
        if (v > AXIS_HALF || v < -AXIS_HALF) {
            bindLocked(PSYX_PAD_AXIS + axis + (v < 0 ? PSYX_PAD_AXIS_NEGATIVE : 0));
            return 1;
        }
        return 0;
    }
    case SDL_CONTROLLERBUTTONDOWN: {
        int b = e->cbutton.button;
        if (cap.device != INPUT_DEV_PAD) return 0;
        if (inputCfgPadButtonReserved(b)) {
            cap.refused = ~b;
            return 1;
        }
        if (b < 0 || b >= PAD_BUTTON_CODES) return 0;
        bindLocked(b);
        return 1;
    }
    default:
        return 0;
    }
}

// SDL ignores what an event watch returns, so the 0 does not drop the event.
int SDLCALL capWatch(void*, SDL_Event* event) {
    inputCapEvent(event);
    return 0;
}

// The file name is joined on without a separator, so the folder has to end in one. A path that
// does not fit is skipped.
void loadControllerDb(const char* folder) {
    if (!folder) return;
    char path[PORT_PATH_MAX];
    if (snprintf(path, sizeof path, "%sgamecontrollerdb.txt", folder) >= static_cast<int>(sizeof path)) return;
    // Opened here, not by SDL, so that a pipe in the file's place is said
    // instead of waited on.
    char kind[80];
    FILE* f = portOpenFileStream(path, kind, sizeof kind);
    // A missing file is normal and stays silent; other failures to open are reported.
    if (!f && errno != ENOENT) fprintf(stderr, "controls: %s refused: %s\n", path, kind);
    // SDL reads the whole file into memory: a huge one is refused unread.
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && st.st_size > INPUT_CFG_MAX_FILE) {
        fprintf(stderr, "controls: %s refused: it is %lld bytes, larger than %d: no mapping is read from it\n", path,
                (long long)st.st_size, INPUT_CFG_MAX_FILE);
        fclose(f);
        return;
    }
    // SDL_TRUE hands the stream to the SDL_RWops, and the 1 in the mapping call frees both after
    // reading. The stream is closed by hand just when no SDL_RWops could be made.
    SDL_RWops* rw = f ? SDL_RWFromFP(f, SDL_TRUE) : nullptr;
    if (!rw) {
        if (f) fclose(f);
        return;
    }
    int count = SDL_GameControllerAddMappingsFromRW(rw, 1);
    fprintf(stderr, "controls: %d controller mapping(s) loaded from %s\n", count, path);
}

}  // namespace

InputCfg* inputCfgDefaults(InputCfg* cfg) {
    *cfg = DEFAULTS;
    return cfg;
}

// The kit reads its records on the main thread; a relaxed atomic load keeps
// a copy whole while a reset runs.
InputCfg* inputCfgCurrent(InputCfg* cfg) {
    // Moves a finished capture in first, so the copy includes the newest binding.
    inputCapApplyPending();
    const int* kb = &g_cfg_keyboardMapping.kc_square;
    const int* pad = &g_cfg_controllerMapping.gc_square;
    cfg->kb.id = g_cfg_keyboardMapping.id;
    cfg->pad.id = g_cfg_controllerMapping.id;
    for (int i = 0; i < INPUT_BTN_COUNT; i++) codes(cfg, INPUT_DEV_KEYBOARD)[i] = __atomic_load_n(&kb[i], __ATOMIC_RELAXED);
    for (int i = 0; i < INPUT_SLOT_COUNT; i++) codes(cfg, INPUT_DEV_PAD)[i] = __atomic_load_n(&pad[i], __ATOMIC_RELAXED);
    return cfg;
}

// Writes the codes alone; the ids of the kit's records stay as they are.
void inputCfgApply(const InputCfg* cfg) {
    int* kb = &g_cfg_keyboardMapping.kc_square;
    int* pad = &g_cfg_controllerMapping.gc_square;
    const int* srcKb = &cfg->kb.kc_square;
    const int* srcPad = &cfg->pad.gc_square;
    for (int i = 0; i < INPUT_BTN_COUNT; i++) __atomic_store_n(&kb[i], srcKb[i], __ATOMIC_RELAXED);
    for (int i = 0; i < INPUT_SLOT_COUNT; i++) __atomic_store_n(&pad[i], srcPad[i], __ATOMIC_RELAXED);
}

int* inputCfgSlot(InputCfg* cfg, int device, int slot) {
    if (device == INPUT_DEV_KEYBOARD && slot >= 0 && slot < INPUT_BTN_COUNT) return codes(cfg, device) + slot;
    if (device == INPUT_DEV_PAD && slot >= 0 && slot < INPUT_SLOT_COUNT) return codes(cfg, device) + slot;
    return nullptr;
}

const char* inputCfgSlotName(int slot) { return slot >= 0 && slot < INPUT_SLOT_COUNT ? SLOT_NAMES[slot] : nullptr; }

const char* inputCfgSlotComment(int slot) {
    return slot >= 0 && slot < INPUT_SLOT_COUNT ? SLOT_COMMENTS[slot] : nullptr;
}

int inputCfgIsExposed(int device, int slot) {
    int n = device == INPUT_DEV_KEYBOARD ? INPUT_EXPOSED_KEYBOARD : device == INPUT_DEV_PAD ? INPUT_EXPOSED_COUNT : 0;
    for (int i = 0; i < n; i++)
        if (INPUT_EXPOSED[i] == slot) return 1;
    return 0;
}

int inputCfgKeyName(int code, char* buf, size_t cap) {
    if (code == 0) return copyName("", "NONE", buf, cap);
    if (code < 1 || code >= KEY_CODES) return 0;
    return copyName("", SDL_GetScancodeName(static_cast<SDL_Scancode>(code)), buf, cap);
}

int inputCfgPadName(int code, char* buf, size_t cap) {
    if (code == -1) return copyName("", "NONE", buf, cap);
    // Negative numbers have their high bits set and would pass the flag test, hence the sign check
    // first. Axis 1 with the negative flag is named "-lefty".
    if (code >= 0 && (code & PSYX_PAD_AXIS)) {
        int axis = code & AXIS_MASK;
        if (axis >= PAD_AXIS_CODES) return 0;
        return copyName(code & PSYX_PAD_AXIS_NEGATIVE ? "-" : "",
                        SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(axis)), buf, cap);
    }
    if (code < 0 || code >= PAD_BUTTON_CODES) return 0;
    return copyName("", SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(code)), buf, cap);
}

// Uses -2 for no match, since 0 already means NONE for a key and -1 means NONE for a pad.
int inputCfgKeyCode(const char* name) {
    if (!name || !name[0]) return -2;
    return PsyX_LookupKeyboardMapping(name, -2);
}

int inputCfgPadCode(const char* name) {
    if (!name || !name[0]) return -2;
    return PsyX_LookupGameControllerMapping(name, -2);
}

int inputCfgKeyReserved(int scancode) {
    return scancode == SC_BACKSPACE || (scancode >= SC_F1 && scancode <= SC_F12) ? 1 : 0;
}

int inputCfgPadButtonReserved(int button) { return button == PAD_BACK ? 1 : 0; }

void inputCapLock() { cap.lock.lock(); }
void inputCapUnlock() { cap.lock.unlock(); }

// Reading clears the request, so one request leads to one write; the caller holds the lock.
int inputCapTakeSaveRequestLocked() {
    int dirty = cap.dirty;
    cap.dirty = 0;
    return dirty;
}

// The player's request outweighs the program's: the write is the same one.
void inputCapRequestSaveLocked(int who) { cap.dirty = std::max(cap.dirty, who); }

// Takes the pending binding out under the lock and clears its mark, so a binding is stored once
// however many callers come through here.
void inputCapApplyPending() {
    inputCapLock();
    Pending p = cap.pending;
    cap.pending.valid = 0;
    inputCapUnlock();
    if (!p.valid) return;
    int* field = p.device == INPUT_DEV_KEYBOARD ? &g_cfg_keyboardMapping.kc_square + p.slot
                                                 : &g_cfg_controllerMapping.gc_square + p.slot;
    __atomic_store_n(field, p.code, __ATOMIC_RELAXED);
}

// Returns -1 for a slot that cannot be captured. The INPUT_BTN_COUNT limit applies to the pad as
// well, so its stick axes are refused even though they are exposed.
int inputCapBegin(int device, int slot) {
    if ((device != INPUT_DEV_KEYBOARD && device != INPUT_DEV_PAD) || slot < 0 || slot >= INPUT_BTN_COUNT ||
        !inputCfgIsExposed(device, slot))
        return -1;
    // Stores an earlier capture's binding before a new capture can overwrite the pending record.
    inputCapApplyPending();
    inputCapLock();
    cap.device = device;
    cap.button = slot;
    cap.refused = 0;
    cap.state = INPUT_CAP_WAITING;
    inputCapUnlock();
    return 0;
}

void inputCapCancel() {
    inputCapLock();
    if (cap.state == INPUT_CAP_WAITING) {
        cap.state = INPUT_CAP_CANCELLED;
        cap.hold = 1;
    }
    inputCapUnlock();
}

namespace {
// Takes a reference so that the field is read after the lock is held; a value parameter would be
// read before it.
int readLocked(const int& field) {
    inputCapApplyPending();
    inputCapLock();
    int v = field;
    inputCapUnlock();
    return v;
}
}  // namespace

int inputCapState() { return readLocked(cap.state); }
int inputCapDevice() { return readLocked(cap.device); }
int inputCapButton() { return readLocked(cap.button); }
int inputCapRefused() { return readLocked(cap.refused); }

int inputCapEvent(const SDL_Event* event) {
    if (!event) return 0;
    inputCapLock();
    int used = cap.state == INPUT_CAP_WAITING ? capEventLocked(event) : 0;
    inputCapUnlock();
    return used;
}

// Buttons are active low, so 0xFFFF means none pressed, and 127 centres a stick. Returns 1 when
// the input was replaced by that neutral state.
int inputCapFilterPad(uint16_t* buttons, uint8_t analog[4]) {
    inputCapApplyPending();
    inputCapLock();
    int held = 0;
    if (cap.state == INPUT_CAP_WAITING) {
        held = 1;
    } else if (cap.hold) {
        // The press that ended the capture is still down, and without this it would act in the
        // menu at once.
        if (*buttons == 0xFFFF)
            cap.hold = 0;
        else
            held = 1;
    }
    inputCapUnlock();
    if (!held) return 0;
    *buttons = 0xFFFF;
    for (int i = 0; i < 4; i++) analog[i] = 127;
    return 1;
}

// Starts from the current bindings, so resetting one device keeps the other's.
void inputCfgReset(int device) {
    inputCapApplyPending();
    InputCfg cfg, def;
    inputCfgCurrent(&cfg);
    inputCfgDefaults(&def);
    if (device == INPUT_DEV_KEYBOARD || device == INPUT_DEV_ALL) memcpy(&cfg.kb.kc_square, &def.kb.kc_square, sizeof(int) * INPUT_BTN_COUNT);
    if (device == INPUT_DEV_PAD || device == INPUT_DEV_ALL)
        memcpy(&cfg.pad.gc_square, &def.pad.gc_square, sizeof(int) * INPUT_SLOT_COUNT);
    // Storing the defaults and dropping the pending binding under one lock keeps a late capture
    // from landing on top of them. The save request is cleared because the write below covers it.
    inputCapLock();
    inputCfgApply(&cfg);
    cap.state = INPUT_CAP_IDLE;
    cap.pending.valid = 0;
    cap.dirty = 0;
    inputCapUnlock();
    inputCfgWriteNow(INPUT_CFG_PLAYER);
}

void inputCfgBindingsInit() {
    loadControllerDb(portPathsExeDir());
    // Loaded second, so its mapping replaces one for the same controller from the program's
    // folder.
    loadControllerDb(portPathsBase());
    if (!cap.watching) {
        SDL_AddEventWatch(capWatch, nullptr);
        cap.watching = 1;
    }
}

void inputCfgBindingsShutdown() {
    // Done before taking the lock: SDL can hold its own watch lock while capWatch waits for this
    // one, and the reverse order here could deadlock.
    if (cap.watching) SDL_DelEventWatch(capWatch, nullptr);
    inputCapLock();
    cap.state = INPUT_CAP_IDLE;
    cap.device = cap.button = cap.refused = cap.hold = cap.dirty = cap.watching = 0;
    cap.pending = Pending{};
    inputCapUnlock();
}
