// The pipeline's text steps: faster dialogue typing, and the confirm press
// of the automatic text, of a tap on the picture and of the harness's taps.
#include "pc/pad_pipeline.h"

#include "engine/game_state.h"
#include "engine/pad.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "field/field_mode.h"
#include "pc/pad_harness.h"
#include "pc/pad_script.h"
#include "pc/cs_nav.h"
#include "pc/touch_glue.h"
#include "pc/speedup.h"

#include <cstring>

// One record for each dialogue window being followed, found by the window's address; a null win
// marks a free slot.
PadTextSlot padTextSlots[PAD_TEXT_SLOTS];
// Raw button bit to press this frame. padAutoTextFrame clears it first and padTouchTextFrame may
// add to it, so that order must stay.
uint16_t padAutoTextBit;

namespace {

enum { kScanMax = 32 };

AutoText gAutoText;
uint32_t gPromptKey;
int gPromptLogged;
uint32_t gTapKey;
int gTapDone;
int gQuestionTapped;

struct MenuTaps {
    int x[PAD_MENU_TAPS], y[PAD_MENU_TAPS];
    int count, next, opened, counter;
} gTaps;

// Mixes the window's address with its counter, so two pages of one window get different keys. The
// key is only compared for equality.
uint32_t keyOf(const void* id, int32_t counter) {
    uint32_t h = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id) * 2654435761u);
    return h ^ static_cast<uint32_t>(counter) * 40503u;
}

// Dialogue text is only watched in the field, with the options screen and the
// field menu closed.
bool pagesWatched() {
    // The mode's high byte: 0x0204 gives 2 and is watched, 0x0E00 gives 14 and is not.
    int high = (GAME.mode >> 8) & 0xFF;
    return !csIsOpen() && (high == 2 || high == 3) && !fieldMenuIsOpen();
}

// Finds the window's slot or claims a free one. The mode of -1 matches no text speed, so the first
// typing frame sets the delay. Null when all slots are taken.
PadTextSlot* padTextSlotFor(const void* win) {
    for (PadTextSlot& s : padTextSlots)
        if (s.win == win) return &s;
    for (PadTextSlot& s : padTextSlots)
        if (!s.win) {
            memset(&s, 0, sizeof s);
            s.win = win;
            s.fresh = 1;
            s.mode = -1;
            return &s;
        }
    return nullptr;
}

uint16_t confirmRaw() { return padLogicalIndexToRaw(PAD_CONFIRM_LOGICAL); }

}  // namespace

// Returns 1 for a page waiting for confirm, -1 when a question is up with it, and 0 for none. The
// key and the character count are written only when the result is not 0.
int padWaitingPage(uint32_t* key, int* chars) {
    if (!pagesWatched()) return 0;
    PadTextWin wins[kScanMax];
    int question = 0;
    int n = padTextWindows(wins, kScanMax, &question);
    for (int i = 0; i < n; i++) {
        const PadTextWin& w = wins[i];
        if (!w.dialogue || w.state != 2 || w.substate != 1 || (w.step != 0 && w.step != 2)) continue;
        *key = keyOf(w.id, w.counter);
        *chars = w.counter - w.start;
        return question ? -1 : 1;
    }
    return 0;
}

// Same results as padWaitingPage, for a page still being typed. The key leaves the counter out, so
// it stays the same while the page is typed.
int padTypingPage(uint32_t* key) {
    if (!pagesWatched()) return 0;
    PadTextWin wins[kScanMax];
    int question = 0;
    int n = padTextWindows(wins, kScanMax, &question);
    for (int i = 0; i < n; i++)
        if (wins[i].dialogue && wins[i].state == 1 && wins[i].visible) {
            *key = keyOf(wins[i].id, 0);
            return question ? -1 : 1;
        }
    return 0;
}

void padFastTextOnButtonEdge() {
    int mode = textSpeedMode();
    int pressed = (PAD.getPressed(0) >> (PAD.getButtonBit(0, PAD_CONFIRM_LOGICAL) & 15)) & 1;
    for (PadTextSlot& s : padTextSlots) s.seen = 0;
    PadTextWin wins[kScanMax];
    int question = 0;
    int n = padTextWindows(wins, kScanMax, &question);
    for (int i = 0; i < n; i++) {
        const PadTextWin& w = wins[i];
        PadTextSlot* s = w.dialogue ? padTextSlotFor(w.id) : nullptr;
        if (!s) {
            // A window that is no dialogue, or found no slot, is not tracked: a press sets its
            // delay to 1 and nothing here puts it back.
            if (pressed && w.state == 1 && w.visible && *w.typeDelay > 1) *w.typeDelay = 1;
            continue;
        }
        s->seen = 1;
        bool newPage = textSpeedPageStart(s->state, w.state, s->start, w.start, s->fresh);
        if (newPage || (w.state == 1 && s->mode != mode)) {
            int want = textSpeedPageDelay(mode, PAD_GAME_TYPE_DELAY, 0);
            s->fresh = 0;
            s->boosted = 0;
            s->mode = mode;
            // The delay is written in mode 1, or to undo a change made here earlier. Otherwise the
            // value the game gave the window is left alone.
            if (mode == 1 || s->changed) {
                *w.typeDelay = static_cast<int16_t>(want);
                s->changed = mode == 1;
            }
        } else if (textSpeedBoost(s->state, w.state, pressed) && *w.typeDelay > 1) {
            *w.typeDelay = 1;
            s->boosted = 1;
            s->changed = 1;
        }
        s->state = w.state;
        s->start = w.start;
    }
    // Slots not seen in this scan are released, so a new window at the same address starts with a
    // fresh record.
    for (PadTextSlot& s : padTextSlots)
        if (!s.seen) s.win = nullptr;
}

void padAutoTextFrame() {
    padAutoTextBit = 0;
    int speed = autoTextSpeed();
    if (speed <= 0) {
        gAutoText = AutoText{};
        return;
    }
    uint32_t key = 0;
    int chars = 0;
    int waiting = padWaitingPage(&key, &chars);
    if (waiting < 0) {
        // Logged once for each prompt, not on each frame it stays up.
        if (!gPromptLogged || gPromptKey != key)
            plogLine(kLogPad, "autotext %d: prompt left alone, a question or menu is up\n", padFrameNumber);
        gPromptLogged = 1;
        gPromptKey = key;
    }
    if (autoTextTick(&gAutoText, speed, waiting > 0, key, chars)) {
        padAutoTextBit = confirmRaw();
        plogLine(kLogPad, "autotext %d: page of %d chars waited %d frames -> confirm\n", padFrameNumber, chars,
                 autoTextDelayFrames(speed, chars));
    }
}

void padTouchTextFrame() {
    uint32_t key = 0;
    int chars = 0;
    int waiting = padWaitingPage(&key, &chars);
    int kind = waiting > 0 ? 2 : 0;
    // A waiting page has priority; kind 1 is a page being typed. With a question up both calls
    // give -1 at most, so kind stays 0 and no tap is armed.
    if (!kind && padTypingPage(&key) > 0) kind = 1;
    touchTextArm(kind, kind ? key : 0);
    if (padTapTextHarness) {
        // One harness tap for each page key, or the tap would repeat on every frame the page stays
        // up.
        if (kind && (!gTapDone || gTapKey != key)) {
            touchHarnessTap(160, 120);
            if (kind == 1)
                plogLine(kLogPad, "touchtext %d: harness tap on a page being typed\n", padFrameNumber);
            else
                plogLine(kLogPad, "touchtext %d: harness tap on a page of %d chars\n", padFrameNumber, chars);
            gTapDone = 1;
            gTapKey = key;
        }
        if (waiting < 0 && !gQuestionTapped) {
            touchHarnessTap(160, 120);
            plogLine(kLogPad, "touchtext %d: harness tap while a question is up\n", padFrameNumber);
        }
        // Remembers the question while it is up, so it gets one tap and the next question gets its
        // own.
        gQuestionTapped = waiting < 0;
    }
    if (touchTextTake()) {
        padAutoTextBit |= confirmRaw();
        if (kind == 1)
            plogLine(kLogPad, "touchtext %d: tap on the picture -> finish the page being typed\n", padFrameNumber);
        else
            plogLine(kLogPad, "touchtext %d: tap on the picture -> confirm (page of %d chars)\n", padFrameNumber,
                     chars);
    }
}

int padTapMenuQueue(int x, int y) {
    if (gTaps.count >= PAD_MENU_TAPS) return 0;
    gTaps.x[gTaps.count] = x;
    gTaps.y[gTaps.count] = y;
    gTaps.count++;
    return 1;
}

// Plays the queued taps while the options screen is open. The counter starts at -40 and is raised
// in the same call, so the first tap comes on the 60th frame and later ones 20 frames apart. While
// the screen is closed the count stands still.
void padTapMenuFrame() {
    if (gTaps.next >= gTaps.count || !csIsOpen()) return;
    if (!gTaps.opened) {
        gTaps.opened = 1;
        gTaps.counter = -40;
    }
    if (++gTaps.counter < 20) return;
    gTaps.counter = 0;
    int i = gTaps.next++;
    touchHarnessTap(gTaps.x[i], gTaps.y[i]);
    plogLine(kLogPad, "touchmenu: harness tap at %d,%d\n", gTaps.x[i], gTaps.y[i]);
}

void padTextReset() {
    memset(padTextSlots, 0, sizeof padTextSlots);
    padAutoTextBit = 0;
    gAutoText = AutoText{};
    gPromptKey = 0;
    gPromptLogged = 0;
    gTapKey = 0;
    gTapDone = 0;
    gQuestionTapped = 0;
    gTaps = MenuTaps{};
}
