// The keyboard task every naming screen shares: it opens the keyboard, takes
// input, shows the empty-name message, hides and closes; the editing itself
// is the name editor's.
#include "shared/name_entry.h"

#include "engine/file.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "pc/tim_loader.h"

namespace {

// These substates share one field with the NAME_ENTRY_ values used below, so a new number must
// differ from both sets. OPENING has no case of its own in nameEntryStep and is handled by its
// default. TWEEN_FRAMES is a duration, not a substate.
enum {
    OPENING = 0,
    OPENED = 1,
    CLOSING = 10,
    CLOSED = 11,
    MESSAGE_OPENED = 21,
    MESSAGE_READING = 22,
    MESSAGE_CLOSED = 23,
    TWEEN_FRAMES = 10,
};

// The hook is optional: an entry without one still runs through every substate, only without text
// windows.
void showWindows(NameEntry* e, Task** windows, int32_t what) {
    if (e->showWindows) e->showWindows(e, windows, what);
}

void entryGetName(NameEntry* e, uint8_t* out, int32_t size) { nameEditorGetName(&e->editor, out, size); }

void entryHide(NameEntry* e, int32_t hide) {
    if (hide) {
        // State 2 stops nameEntryUpdate from stepping or drawing the entry, which acts on states 0
        // and 1 alone.
        e->task.state = 2;
        showWindows(e, e->task.children, NAME_WINDOWS_HIDE);
        nameEditorPlaceCursor(&e->editor);
    } else {
        e->task.state = 1;
        // Showing again goes straight to input, so the opening tween does not play a second time.
        e->task.substate = NAME_ENTRY_INPUT;
        showWindows(e, e->task.children, NAME_WINDOWS_SHOW);
    }
}

// Only marks the entry: the next nameEntryStep hides the windows and starts the closing tween,
// which needs task state 1 when driven by nameEntryUpdate.
void entryClose(NameEntry* e) { e->task.substate = CLOSING; }

const int32_t BUTTONS[] = {NAME_BUTTON_START, NAME_BUTTON_UP, NAME_BUTTON_RIGHT, NAME_BUTTON_DOWN, NAME_BUTTON_LEFT,
                           NAME_BUTTON_L1,    NAME_BUTTON_R1, NAME_BUTTON_CONFIRM, NAME_BUTTON_CANCEL};

}  // namespace

// Turns the pad's physical bits into masks indexed by logical button. If logical button 5 is
// mapped to pad bit 14, a pressed word of 0x4000 gives 1 << 5, or 0x20.
NameButtons nameButtonsOf(int32_t pad) {
    NameButtons b = {0, 0, 0};
    uint16_t pressed = PAD.getPressed(pad), repeated = PAD.getRepeated(pad), held = PAD.getHeld(pad);
    for (int32_t logical : BUTTONS) {
        // The map gives a bit number, not a mask.
        uint32_t bit = 1u << (PAD.getButtonBit(pad, logical) & 15);
        uint32_t mine = 1u << logical;
        // A new press also counts as a repeat, so code that reads only `repeated` reacts to the
        // first press too.
        if (pressed & bit) b.pressed |= mine, b.repeated |= mine;
        if (repeated & bit) b.repeated |= mine;
        if (held & bit) b.held |= mine;
    }
    return b;
}

// Sets up the editor before the name goes into it, then installs the default operations. The
// window hook, the look, the layer and the image position are not set here.
void nameEntryInit(NameEntry* e, const uint8_t* name, int32_t size, int32_t maxLength, int32_t language) {
    nameEditorInit(&e->editor, maxLength, language);
    nameEditorSetName(&e->editor, name, size);
    e->partner = -1;
    e->getName = entryGetName;
    e->hide = entryHide;
    e->close = entryClose;
}

// State 0 does the loading and creates the windows, then returns; stepping and drawing start with
// a later call, once the state is 1.
void nameEntryUpdate(NameEntry* e, Task** windows) {
    if (e->task.state == 0) {
        e->task.nextState(&e->task);
        static TimLoader loader;  // stays bound after the load
        initTimLoader(&loader);
        loader.setImagePos(e->vramX, e->vramY);
        // The key holds the file number in its upper 16 bits and entry 0 in the lower ones.
        // Without the archive no images are loaded, but the entry still opens.
        if (const uint8_t* archive = FILE_CACHE.getEntry((uint32_t)NAME_KEYS_FILE << 16 | 0)) loader.loadArchive(archive);
        e->editor.keyboard = nameKeyboardFor(e->editor.language);
        e->keyboardScale.duration = TWEEN_FRAMES;
        e->messageScale.duration = TWEEN_FRAMES;
        nameEntryCreateWindows(e, windows);
        return;
    }
    if (e->task.state != 1) return;
    NameButtons b = nameButtonsOf(0);
    nameEntryStep(e, windows, &b);
    // The step may have just finished the closing tween and set state 2, so the state is read
    // again before drawing.
    if (e->task.state == 1) nameEntryDraw(e);
}

// Advances at most one substate per call. Opening leads to input; an empty name goes through the
// message substates and back to input; closing ends in task state 2.
void nameEntryStep(NameEntry* e, Task** windows, const NameButtons* b) {
    Task* t = &e->task;
    switch (t->substate) {
        case OPENED:
            // A tween in progress keeps the substate, so the windows appear only once the keyboard
            // is fully open.
            if (!menuUpdateFade(&e->keyboardScale)) return;
            showWindows(e, windows, NAME_WINDOWS_SHOW);
            e->active = 1;
            t->substate = NAME_ENTRY_INPUT;
            return;
        case NAME_ENTRY_INPUT: {
            // The editor's answer becomes the next substate as it is: staying in input, the
            // empty-name message or acceptance.
            int32_t next = nameEditorInput(&e->editor, b);
            if (e->editor.sound) SOUND.playSound(e->editor.sound);
            if (e->editor.nameChanged || e->editor.pageChanged) showWindows(e, windows, NAME_WINDOWS_SHOW);
            t->substate = next;
            return;
        }
        case CLOSING:
            showWindows(e, windows, NAME_WINDOWS_HIDE);
            menuStartFade(&e->keyboardScale, 0);
            e->active = 0;
            t->substate = CLOSED;
            return;
        case CLOSED:
            if (menuUpdateFade(&e->keyboardScale)) t->state = 2;
            return;
        case NAME_ENTRY_EMPTY_NAME:
            e->active = 0;
            menuStartFade(&e->messageScale, 1);
            t->substate = MESSAGE_OPENED;
            return;
        case MESSAGE_OPENED:
            if (!menuUpdateFade(&e->messageScale)) return;
            showWindows(e, windows, NAME_WINDOWS_MESSAGE);
            t->substate = MESSAGE_READING;
            return;
        case MESSAGE_READING:
            // Tests `pressed` rather than `repeated`, so holding the button down does not dismiss
            // the message.
            if (!((b->pressed >> NAME_BUTTON_CONFIRM) & 1)) return;
            showWindows(e, windows, NAME_WINDOWS_MESSAGE_OFF);
            menuStartFade(&e->messageScale, 0);
            t->substate = MESSAGE_CLOSED;
            return;
        case MESSAGE_CLOSED:
            if (!menuUpdateFade(&e->messageScale)) return;
            e->active = 1;
            t->substate = NAME_ENTRY_INPUT;
            return;
        // An accepted name waits here until `close` or `hide` changes the substate or state.
        case NAME_ENTRY_ACCEPTED: return;
        // Any value without a case starts the opening tween, so a new substate needs its own case
        // or the keyboard opens again.
        default:
            menuStartFade(&e->keyboardScale, 1);
            t->substate = OPENED;
            return;
    }
}
