// The options screen's controller. The event watch only touches the action
// queue, the hold state and the stick latches under queueLock; everything
// else belongs to the main thread, which takes the lock to empty the queue.
#include "pc/cs_nav.h"

#include "pc/bindings.h"
#include "pc/cs_rows.h"

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Turns keyboard, controller and queued touch input into the options screen's state: open or
// closed, tab, cursor, device and binding capture. csWatch translates SDL events into actions and
// a held direction in Q. csPump first lets a capture settle, then empties Q and passes the actions
// to csAct, which runs them and plays their sounds. The held direction goes to csRepeatFrame,
// which calls csAct again for repeats. csInit has to install the watch before SDL input can
// arrive, and csPump is meant to run once per frame because the repeat delays are counted in its
// calls.
enum { STICK_PRESS = 16000, STICK_CENTRE = 7999, REPEAT_FIRST = 16, REPEAT_SECOND = 6, REPEAT_NEXT = 4 };

// Read by the touch watch on the event thread too.
std::atomic<int> gOpen;

struct Screen {
    int device;
    int tab;
    int waitingRow = -1;
    int blocked;
    // Keeps the pad blanked for the game after closing until all its buttons have been up once;
    // csFilterPad clears it.
    int releaseHold;
    char message[CS_MESSAGE_CAP];
    // Goes up when the screen opens or closes and when the tab or cursor is set, so a caller can
    // compare it to notice a change.
    unsigned epoch;
    void (*sound)(int event);
    CsRepeat repeat;
} S;

// Shared with the event thread.
struct Queue {
    std::mutex lock;
    int actions[CS_QUEUE_CAP];
    int count;
    CsHold hold;
    // Per left stick axis -1, 0 or 1: the side whose press is already counted as held.
    int holdLatch[2];
} Q;

// Only the watch uses the translation latches.
int gActLatch[2];
int gWatching;

void sound(int event) {
    if (S.sound) S.sound(event);
}

void setMessage(const char* text) { snprintf(S.message, sizeof S.message, "%s", text); }

void queueLocked(int action) {
    // Action 0 means none. A full queue drops the newcomer and keeps the older actions in order.
    if (action && Q.count < CS_QUEUE_CAP) Q.actions[Q.count++] = action;
}

int keyDirection(int scancode) {
    switch (scancode) {
    case SDL_SCANCODE_UP: return CS_ACT_UP;
    case SDL_SCANCODE_DOWN: return CS_ACT_DOWN;
    case SDL_SCANCODE_LEFT: return CS_ACT_LEFT;
    case SDL_SCANCODE_RIGHT: return CS_ACT_RIGHT;
    default: return 0;
    }
}

int padDirection(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return CS_ACT_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return CS_ACT_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return CS_ACT_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return CS_ACT_RIGHT;
    default: return 0;
    }
}

int stickDirection(int axis, int value) {
    if (axis == SDL_CONTROLLER_AXIS_LEFTX) return value < 0 ? CS_ACT_LEFT : CS_ACT_RIGHT;
    return value < 0 ? CS_ACT_UP : CS_ACT_DOWN;
}

// Hold tracking, under the lock.
void holdFromEventLocked(const SDL_Event* e) {
    switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int dir = keyDirection(e->key.keysym.scancode);
        // Key repeats are left out, since one would make its direction the newest again over
        // another pressed later.
        if (dir && !(e->type == SDL_KEYDOWN && e->key.repeat)) csHoldSet(&Q.hold, dir, e->type == SDL_KEYDOWN);
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        int dir = padDirection(e->cbutton.button);
        if (dir) csHoldSet(&Q.hold, dir, e->type == SDL_CONTROLLERBUTTONDOWN);
        break;
    }
    case SDL_CONTROLLERAXISMOTION: {
        int axis = e->caxis.axis, value = e->caxis.value;
        // There are latches for axes 0 and 1 alone, the left stick.
        if (axis > SDL_CONTROLLER_AXIS_LEFTY) break;
        int& latch = Q.holdLatch[axis];
        // The gap between the two limits keeps a shaky stick from firing twice: 17000 presses,
        // 10000 changes nothing, 7000 releases.
        if ((value > STICK_PRESS || value < -STICK_PRESS) && !latch) {
            latch = value < 0 ? -1 : 1;
            csHoldSet(&Q.hold, stickDirection(axis, value), 1);
        } else if (value >= -STICK_CENTRE && value <= STICK_CENTRE && latch) {
            // The latch tells which side was pressed; the value is near the centre by now and may
            // have the other sign.
            csHoldSet(&Q.hold, stickDirection(axis, latch), 0);
            latch = 0;
        }
        break;
    }
    default: break;
    }
}

// Ends a waiting capture when the binding logic has decided; 1 when it did.
int syncCapture() {
    if (S.waitingRow < 0) return 0;
    int state = inputCapState();
    if (state != INPUT_CAP_WAITING) {
        S.waitingRow = -1;
        int bound = state == INPUT_CAP_BOUND;
        setMessage(bound ? "Bound" : "Cancelled");
        sound(bound ? CS_SND_CONFIRM : CS_SND_CANCEL);
        return 1;
    }
    // A refused button leaves the capture waiting, so this is just a notice.
    if (inputCapRefused()) setMessage("That button is reserved");
    return 0;
}

void closeScreen(int withSound) {
    if (S.waitingRow >= 0) inputCapCancel();
    // The sound depends on gOpen, so it comes before gOpen is cleared.
    if (gOpen && withSound) sound(CS_SND_CLOSE);
    S.waitingRow = -1;
    gOpen = 0;
    S.epoch++;
    S.releaseHold = 1;
    csRepeatReset();
}

int moveCursor(int delta, int wrap) {
    int count = csTabRowCount(S.tab);
    if (count <= 0) return 0;
    int cur = csTabCursor(S.tab);
    // With wrap, up from row 0 of 13 gives row 12; without it the cursor stops at the ends.
    // Landing on the same row returns 0, so csAct plays no sound.
    int next = wrap ? csWrap(cur, delta, count) : cur + delta;
    if (next < 0 || next >= count || next == cur) return 0;
    csTabSetCursor(S.tab, next);
    S.epoch++;
    return 1;
}

int confirmRow() {
    int row = csTabCursor(S.tab);
    if (S.tab == 0) {
        if (row <= 10) {
            // A nonzero result means that no capture began, and the row is then not marked as
            // waiting.
            if (inputCapBegin(S.device, csRowSlot(row)) == 0) S.waitingRow = row;
        } else if (row == 11) {
            inputCfgReset(S.device);
            setMessage("Defaults restored");
        } else {
            closeScreen(1);
        }
        return 1;
    }
    CsWidget* w = csRow(S.tab, row);
    if (!w) return 0;
    switch (w->kind) {
    case CS_ACTION:
        // applyId wins over apply. An action has no value, so 0 is passed in its place.
        if (w->applyId)
            w->applyId(w->id, 0);
        else if (w->apply)
            w->apply(0);
        return 1;
    case CS_TOGGLE:
    // Confirm steps these forward just as right does; on a number row it does nothing.
    case CS_CHOICE: return widgetStep(w, S.tab, row, 1);
    default: return 0;
    }
}

int stepRow(int direction) {
    if (S.tab == 0) {
        // There are two devices, so either direction is the same swap.
        S.device = !S.device;
        return 1;
    }
    int row = csTabCursor(S.tab);
    CsWidget* w = csRow(S.tab, row);
    return w ? widgetStep(w, S.tab, row, direction) : 0;
}

int tapRow(int action) {
    // Bits 0 to 7 are the row, bits 8 and 9 the zone: low bits of 0x205 mean row 5, zone 2.
    int row = action & 0xFF, zone = (action >> 8) & 3;
    if (row >= csTabRowCount(S.tab)) return 0;
    int moved = row != csTabCursor(S.tab);
    if (moved) {
        csSetCursor(row);
        sound(CS_SND_MOVE);
    }
    // Zones 2 and 3 are the halves of a bar; on other rows they are the value.
    if ((zone == 2 || zone == 3) && csRowKind(S.tab, row) == CS_NUMBER)
        csAct(zone == 2 ? CS_ACT_LEFT : CS_ACT_RIGHT);
    else if (zone != 0 || !moved)
        csAct(CS_ACT_CONFIRM);
    return 1;
}

int run(int action) {
    if (action == CS_ACT_TOGGLE) {
        // The toggle is handled before the open test because it also works on a closed screen, but
        // it must not cut off a running capture.
        if (S.waitingRow >= 0) return 0;
        if (gOpen)
            csClose();
        else
            csOpen();
        return 1;
    }
    if (!gOpen || S.waitingRow >= 0 || action == CS_ACT_NONE) return 0;
    // The old message goes before the action runs, so one set by the action itself stays.
    S.message[0] = 0;
    if ((action & ~0xFF) == CS_ACT_TAB) {
        int tab = action & 0xFF;
        if (tab >= CS_TAB_COUNT || tab == S.tab) return 0;
        csSetTab(tab);
        return 1;
    }
    // A tap carries ten bits of data, row and zone, where a tab action carries eight.
    if ((action & ~0x3FF) == CS_ACT_TAP) return tapRow(action);
    switch (action) {
    case CS_ACT_UP:
    case CS_ACT_DOWN: return moveCursor(action == CS_ACT_UP ? -1 : 1, 1);
    case CS_ACT_LEFT:
    case CS_ACT_RIGHT: return stepRow(action == CS_ACT_LEFT ? -1 : 1);
    case CS_ACT_CONFIRM: return csTabRowCount(S.tab) > 0 ? confirmRow() : 0;
    case CS_ACT_BACK: csClose(); return 1;
    case CS_ACT_PREV_TAB:
    case CS_ACT_NEXT_TAB: csSetTab(csWrap(S.tab, action == CS_ACT_PREV_TAB ? -1 : 1, CS_TAB_COUNT)); return 1;
    case CS_ACT_ROW_UP:
    case CS_ACT_ROW_DOWN:
        // Unlike up and down these stop at the ends, and they play their sound here because
        // actionSound gives them none.
        if (!moveCursor(action == CS_ACT_ROW_UP ? -1 : 1, 0)) return 0;
        sound(CS_SND_MOVE);
        return 1;
    default: return 0;
    }
}

int actionSound(int action) {
    switch (action) {
    case CS_ACT_UP:
    case CS_ACT_DOWN: return CS_SND_MOVE;
    case CS_ACT_LEFT:
    case CS_ACT_RIGHT: return CS_SND_VALUE;
    case CS_ACT_CONFIRM: return CS_SND_CONFIRM;
    case CS_ACT_PREV_TAB:
    case CS_ACT_NEXT_TAB: return CS_SND_TAB;
    default: return (action & ~0xFF) == CS_ACT_TAB ? CS_SND_TAB : 0;
    }
}

}  // namespace

// Gives the action for an event, or 0. The stick branch changes gActLatch, so an event has to be
// passed in just once.
int csActionFromEvent(const SDL_Event* e) {
    switch (e->type) {
    case SDL_KEYDOWN:
        // The system's key repeat is ignored; csRepeatTick makes the repeats.
        if (e->key.repeat) return 0;
        switch (e->key.keysym.scancode) {
        case SDL_SCANCODE_UP: return CS_ACT_UP;
        case SDL_SCANCODE_DOWN: return CS_ACT_DOWN;
        case SDL_SCANCODE_LEFT: return CS_ACT_LEFT;
        case SDL_SCANCODE_RIGHT: return CS_ACT_RIGHT;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
        case SDL_SCANCODE_SPACE: return CS_ACT_CONFIRM;
        case SDL_SCANCODE_ESCAPE: return CS_ACT_BACK;
        case SDL_SCANCODE_F1: return CS_ACT_TOGGLE;
        case SDL_SCANCODE_Q:
        case SDL_SCANCODE_PAGEUP: return CS_ACT_PREV_TAB;
        case SDL_SCANCODE_E:
        case SDL_SCANCODE_PAGEDOWN: return CS_ACT_NEXT_TAB;
        default: return 0;
        }
    case SDL_CONTROLLERBUTTONDOWN:
        switch (e->cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A: return CS_ACT_CONFIRM;
        case SDL_CONTROLLER_BUTTON_B: return CS_ACT_BACK;
        case SDL_CONTROLLER_BUTTON_BACK: return CS_ACT_TOGGLE;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return CS_ACT_PREV_TAB;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return CS_ACT_NEXT_TAB;
        default: return padDirection(e->cbutton.button);
        }
    case SDL_CONTROLLERAXISMOTION: {
        int axis = e->caxis.axis, value = e->caxis.value;
        if (axis > SDL_CONTROLLER_AXIS_LEFTY) return 0;
        if (value >= -STICK_CENTRE && value <= STICK_CENTRE) {
            gActLatch[axis] = 0;
            return 0;
        }
        if ((value > STICK_PRESS || value < -STICK_PRESS) && !gActLatch[axis]) {
            gActLatch[axis] = value < 0 ? -1 : 1;
            return stickDirection(axis, value);
        }
        return 0;
    }
    default: return 0;
    }
}

int csWatch(void*, SDL_Event* event) {
    Q.lock.lock();
    // The hold and the queue change under one lock, so csPump sees a press in both or in neither.
    holdFromEventLocked(event);
    queueLocked(csActionFromEvent(event));
    Q.lock.unlock();
    return 1;
}

int csInit() {
    // A second watch would queue each press twice.
    if (gWatching) return 1;
    gWatching = 1;
    SDL_AddEventWatch(csWatch, nullptr);
    return 0;
}

void csShutdown() {
    if (gWatching) SDL_DelEventWatch(csWatch, nullptr);
    gWatching = 0;
}

void csQueueAction(int action) {
    Q.lock.lock();
    queueLocked(action);
    Q.lock.unlock();
}

// A press that does not come from an SDL event: going down sets the hold and queues the first
// step, letting go just clears the hold.
void csQueueHold(int action, int down) {
    Q.lock.lock();
    csHoldSet(&Q.hold, action, down);
    if (down) queueLocked(action);
    Q.lock.unlock();
}

void csPump() {
    int ended = syncCapture();
    int actions[CS_QUEUE_CAP];
    Q.lock.lock();
    int count = Q.count;
    memcpy(actions, Q.actions, sizeof(int) * static_cast<size_t>(count));
    Q.count = 0;
    int held = csHoldAction(&Q.hold);
    // The actions run after the unlock. They call row callbacks, and one that queued an action
    // would lock this mutex a second time on the same thread; the event thread would also have to
    // wait.
    Q.lock.unlock();
    // The queue has been emptied even so: the press that ended or fed a capture must not also act
    // on the screen.
    if (ended || S.waitingRow >= 0) {
        csRepeatReset();
        return;
    }
    for (int i = 0; i < count; i++) csAct(actions[i]);
    csRepeatFrame(held);
}

int csAct(int action) {
    syncCapture();
    int wasOpen = gOpen;
    int did = run(action);
    int snd = actionSound(action);
    // Opening and closing play their own sounds, so the action's sound needs the screen open both
    // before and after.
    if (did && wasOpen && gOpen && snd) sound(snd);
    return did;
}

int csOpen() {
    // The caller gets the blocking value back; 0 means that the screen opened.
    if (S.blocked) return S.blocked;
    gOpen = 1;
    S.epoch++;
    csRepeatReset();
    sound(CS_SND_OPEN);
    // The cursors return to the first row, but the tab stays the one last used.
    for (int t = 0; t < CS_TAB_COUNT; t++) csTabSetCursor(t, 0);
    S.waitingRow = -1;
    S.message[0] = 0;
    S.releaseHold = 1;
    return 0;
}

void csClose() { closeScreen(1); }

void csSetCursor(int row) {
    S.epoch++;
    csTabSetCursor(S.tab, row);
}

void csSetTab(int tab) {
    if (tab < 0 || tab >= CS_TAB_COUNT) return;
    S.epoch++;
    S.tab = tab;
}

void csSetDevice(int device) {
    if (device == 0 || device == 1) S.device = device;
}

void csSetBlocked(int blocked) {
    S.blocked = blocked;
    if (blocked && gOpen) closeScreen(0);
}

int csFilterPad(uint16_t* buttons, uint8_t analog[4]) {
    // Pad bits are 0 when pressed, so 0xFFFF is a pad with nothing down. Until that is seen after
    // closing, the button that closed the screen stays hidden from the game.
    if (!gOpen && S.releaseHold && *buttons == 0xFFFF) S.releaseHold = 0;
    if (!gOpen && !S.releaseHold) return 0;
    *buttons = 0xFFFF;
    memset(analog, 127, 4);
    return 1;
}

int csIsOpen() { return gOpen; }
int csDevice() { return S.device; }
int csTab() { return S.tab; }
int csCursor() { return csTabCursor(S.tab); }
int csWaitingRow() { return S.waitingRow; }
const char* csMessage() { return S.message; }
unsigned csNavEpoch() { return S.epoch; }
void csSetSoundHook(void (*hook)(int event)) { S.sound = hook; }

void csRepeatInit(CsRepeat* r) { *r = CsRepeat{}; }

int csRepeatTick(CsRepeat* r, int held) {
    // A new direction just starts the count; its first step has come through the queue.
    if (held != r->action) {
        *r = CsRepeat{held, 0, 0};
        return 0;
    }
    if (!held) return 0;
    // A direction held without a break fires after 16 calls, then 6, then every 4: at 16, 22, 26,
    // 30.
    int wait = r->stage == 0 ? REPEAT_FIRST : r->stage == 1 ? REPEAT_SECOND : REPEAT_NEXT;
    if (++r->frames < wait) return 0;
    r->frames = 0;
    if (r->stage < 2) r->stage++;
    return held;
}

void csRepeatReset() { csRepeatInit(&S.repeat); }

void csRepeatFrame(int held) {
    if (!gOpen || S.waitingRow >= 0 || S.blocked) {
        csRepeatReset();
        return;
    }
    int fire = csRepeatTick(&S.repeat, held);
    if (!fire) return;
    // Left and right repeat on choices and numbers alone. A held toggle would keep flipping, and
    // so would the device on the controls tab, which gets kind -1 here.
    if (fire == CS_ACT_LEFT || fire == CS_ACT_RIGHT) {
        int kind = S.tab == 0 ? -1 : csRowKind(S.tab, csTabCursor(S.tab));
        if (kind != CS_CHOICE && kind != CS_NUMBER) return;
    }
    csAct(fire);
}

void csHoldInit(CsHold* hold) { *hold = CsHold{}; }

void csHoldSet(CsHold* hold, int action, int down) {
    int i = dirIndex(action);
    if (i < 0) return;
    hold->down[i] = down ? 1 : 0;
    if (down) {
        hold->last = action;
    } else if (hold->last == action) {
        hold->last = 0;
        // The newest direction was let go, so another one still down takes over: the highest
        // index, not the latest pressed. k + 1 undoes dirIndex.
        for (int k = 3; k >= 0 && !hold->last; k--)
            if (hold->down[k]) hold->last = k + 1;
    }
}

int csHoldAction(const CsHold* hold) { return hold->last; }

// The indexes 0 to 3 rely on the four directions being numbered 1 to 4 without a gap.
int dirIndex(int action) { return action >= CS_ACT_UP && action <= CS_ACT_RIGHT ? action - 1 : -1; }

// Goes back to the starting state but keeps the sound hook and the event watch.
void csReset() {
    void (*keep)(int) = S.sound;
    S = Screen{};
    gOpen = 0;
    S.sound = keep;
    Q.lock.lock();
    Q.count = 0;
    csHoldInit(&Q.hold);
    Q.holdLatch[0] = Q.holdLatch[1] = 0;
    Q.lock.unlock();
    gActLatch[0] = gActLatch[1] = 0;
    for (int t = 0; t < CS_TAB_COUNT; t++) csTabSetCursor(t, 0);
}
