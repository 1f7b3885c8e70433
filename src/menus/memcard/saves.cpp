// The save/load dialogue of the memory-card screen: port choice, card checks,
// the info block, the slot choice, the overwrite, format and create
// questions, writing or reading a save, the error messages, and leaving.
// Every card operation is polled once a frame through the card module.
#include <cstring>

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/sound.h"
#include "engine/text_boxes.h"
#include "engine/text_window.h"
#include "menus/memcard.h"
#include "shared/name_entry.h"

namespace {

// Runs the save and load dialogue as a state machine polled once a frame: task.substate says what
// happens now, and task.step where a card check, a closing menu or a confirmed message leads next.
// A card call gives 0 while busy, 1 on success and otherwise a raw error, which lowered by one
// indexes the message table. The normal path goes from port choice through card check and info
// block to the slot pick, then to a save or a load. s->file is the dialogue's own copy of the info
// block; the shared buffers carry what goes to and from the card.
enum {
    MAIN_FRAME = 33,
    ANSWER_FRAME = 29,
    ARROW_FRAME = 10,
    ARROW_TICKS = 3,
    CARD_BLOCK_BYTES = 8192,
    CARD_BLOCKS_MAX = 15,
    SAVE_BLOCKS = 4,
    // From here on the values are error codes as errorDisplay sees them, one below the raw card
    // result: a raw 5 is NOT_FORMATTED.
    NOT_FORMATTED = 4,
    NO_FILE = 5,
    NO_ROOM = 7,
    DAMAGED = 8,
};

// Substates that other substates name.
enum {
    PORT_CHOICE = 2,
    CHECK_CARD = 10,
    READ_INFO = 20,
    OPEN_SLOTS = 30,
    PICK_SHOWN = 32,
    OVERWRITE = 40,
    SAVE = 50,
    LOAD = 70,
    CLOSE_MENU = 90,
    ERROR_SHOWN = 100,
    FORMAT = 110,
    CREATE = 120,
    // Polls the card first and then moves to the substate kept in task.step, so go(s, CHECK_THEN,
    // SAVE) passes through 400 and 401 before it reaches 50.
    CHECK_THEN = 400,
    DONE = 500,
    DONE_SAVED = 501,
    DONE_LOADED = 502,
    LEAVE = 600,
};

const uint8_t BAR_TOP[3] = {127, 50, 242};
const uint8_t BAR_BOTTOM[3] = {209, 47, 222};

// Without a screen the dialogue counts as saving.
bool loading() { return STGMCARD_funcs.screen && STGMCARD_funcs.screen->loading; }

// Each child slot holds the task inside one kind of window. The casts below rely on that task
// being the struct's first member and on the slot having been filled with that kind; a window that
// could not be made leaves its slot null, which the helpers test before use.
Task** windowsOf(MemCardSaves* s) { return s->task.children; }
TextWindow* win(MemCardSaves* s, int32_t slot) { return (TextWindow*)windowsOf(s)[slot]; }
MemCardPanel* bar(MemCardSaves* s) { return (MemCardPanel*)windowsOf(s)[SAVES_WIN_BAR]; }
MemCardMenu* menu(MemCardSaves* s) { return (MemCardMenu*)windowsOf(s)[SAVES_WIN_MENU]; }
MemCardInfo* info(MemCardSaves* s) { return (MemCardInfo*)windowsOf(s)[SAVES_WIN_INFO]; }
Cursor* cursor(MemCardSaves* s) { return (Cursor*)windowsOf(s)[SAVES_WIN_CURSOR]; }
MemCardFile* infoBuffer() { return (MemCardFile*)STGMCARD_funcs.infoBuffer; }

void say(MemCardSaves* s, int32_t slot, int32_t text) {
    if (TextWindow* w = win(s, slot)) {
        w->setString(w, mcString(STGMCARD_TEXT_BASE, text), -1);
        w->setVisible(w, 1);
    }
}

void sayNumber(MemCardSaves* s, int32_t slot, int32_t text, int32_t number) {
    say(s, slot, text);
    if (TextWindow* w = win(s, slot)) {
        w->setNumber(w, 1, number);
        w->setVisible(w, 1);
    }
}

void hide(MemCardSaves* s, int32_t slot) {
    if (TextWindow* w = win(s, slot)) w->setVisible(w, 0);
}

// Ports count from 0 in the code and from 1 on the screen.
void showStatus(MemCardSaves* s) { sayNumber(s, SAVES_WIN_STATUS, 40, s->port + 1); }

void cursorAt(MemCardSaves* s, int32_t row) {
    if (Cursor* c = cursor(s)) {
        // Row 0 lands at y 189 and row 1 at 203, the heights createWindows gives the two answer
        // windows.
        c->setPos(c, 194, 189 + 14 * row);
        c->setVisible(c, 1);
    }
}

void hideCursor(MemCardSaves* s) {
    if (Cursor* c = cursor(s)) c->setVisible(c, 0);
}

void hideAnswers(MemCardSaves* s) {
    hide(s, SAVES_WIN_YES);
    hide(s, SAVES_WIN_NO);
    hideCursor(s);
}

// The bar's steps; without a bar (none could be made) it counts as full.
void barGrow(MemCardSaves* s, int32_t frames) {
    if (MemCardPanel* b = bar(s)) b->start(b, BAR_GROWING, frames);
}
void barFinish(MemCardSaves* s) {
    if (MemCardPanel* b = bar(s)) b->start(b, BAR_FINISHING, BAR_FINISH);
}
void barReset(MemCardSaves* s) {
    if (MemCardPanel* b = bar(s)) b->reset(b);
}
bool barFull(MemCardSaves* s) { return !bar(s) || bar(s)->done; }
bool barIdle(MemCardSaves* s) { return !bar(s) || bar(s)->task.substate == BAR_IDLE; }

// Sets the slot menu's state from outside. closeMenu waits for MENU_IDLE and PICK_SHOWN waits for
// MENU_CHOOSING, so a path that heads for either must set the right one or the dialogue stays
// waiting there.
void menuTo(MemCardSaves* s, int32_t substate) {
    if (MemCardMenu* m = menu(s)) m->task.substate = substate;
}

// step matters to CHECK_THEN, CLOSE_MENU, DONE_SAVED and DONE_LOADED, which take it as the
// substate that follows them.
void go(MemCardSaves* s, int32_t substate, int32_t step) {
    s->task.substate = substate;
    s->task.step = step;
}

// The direct way to the error display: the raw card value lowered by one.
void toError(MemCardSaves* s) {
    s->task.substate = ERROR_SHOWN;
    s->choice = 0;
    // result must still be raw here; a code already lowered would show the message of its
    // neighbour.
    s->result -= 1;
    hide(s, SAVES_WIN_PROMPT);
    hideAnswers(s);
    barReset(s);
}

// The way through the closing slot menu: the code is shown as stored.
void closeForError(MemCardSaves* s, int32_t code) {
    s->result = code;
    hide(s, SAVES_WIN_PROMPT);
    barReset(s);
    // The menu slides away before the error appears. CLOSE_MENU makes progress only with an idle
    // menu, which is why the menu is set idle as well.
    go(s, CLOSE_MENU, ERROR_SHOWN);
    menuTo(s, MENU_IDLE);
}

// The per-frame card test of the waiting substates: 0 while it runs or the
// card is there, else the raw result.
int32_t cardLost(MemCardSaves* s) {
    int32_t r = MEMCARD_FUNCS.check(s->port);
    return r == 0 || r == 1 ? 0 : r;
}

void ask(MemCardSaves* s, int32_t text) {
    say(s, SAVES_WIN_PROMPT, text);
    say(s, SAVES_WIN_YES, 22);
    say(s, SAVES_WIN_NO, 23);
    // The caller sets choice first: it decides which answer the cursor starts on.
    cursorAt(s, s->choice);
    s->choosing = 1;
}

// Up and down between the two answers; 1 when the choice changed.
void moveChoice(MemCardSaves* s, const NameButtons& b, int32_t* value) {
    int32_t v = *value;
    if (b.repeated & (1u << NAME_BUTTON_UP))
        v = 0;
    else if (b.repeated & (1u << NAME_BUTTON_DOWN))
        v = 1;
    // Pressing towards the row already chosen ends here, so neither the cursor nor the sound
    // reacts.
    if (v == *value) return;
    *value = v;
    cursorAt(s, v);
    SOUND.playSound(MENU_SOUND_CURSOR);
}

// What the card holds in whole blocks, from the last directory read.
int32_t blocksUsed() {
    // The count is held between 0 and MEMCARD_MAX_FILES, so a negative one gives no files and 0
    // blocks. A file of 24576 bytes adds 3 blocks.
    int32_t n = MEMCARD.fileCount < 0 ? 0 : MEMCARD.fileCount > MEMCARD_MAX_FILES ? MEMCARD_MAX_FILES : MEMCARD.fileCount;
    int32_t blocks = 0;
    for (int32_t i = 0; i < n; i++) blocks += (int32_t)(MEMCARD.files[i].size / CARD_BLOCK_BYTES);
    return blocks;
}

// Starts an empty info block for a file just created. It fills both the card buffer, which
// substate 124 writes, and s->file, so the slots can open without reading the card back.
void freshInfo(MemCardSaves* s) {
    MemCardFile fresh;
    STGMCARD_freshInfo(&fresh);
    // The first 4 bytes are left out of the sum, as readInfo leaves them out when it verifies;
    // this needs magic to start at byte 4.
    fresh.checksum = MEMCARD_FUNCS.computeChecksum(&fresh.magic, MEMCARD_INFO_BYTES - 4);
    if (infoBuffer()) *infoBuffer() = fresh;
    s->file = fresh;
    STGMCARD_funcs.lastSlot = 0;
}

// Closing the slot menu: 1 once the task may go on.
bool closeMenu(MemCardSaves* s) {
    MemCardMenu* m = menu(s);
    // No menu means nothing to close, so the answer is yes; a menu that is not idle means asking
    // again next frame.
    if (!m || m->task.substate != MENU_IDLE) return !m;
    // This call only starts the slots sliding away and answers no. A later call, once the menu is
    // idle again, sends off the header, and that slide is not waited for.
    if (m->slid == 2) {
        if (MemCardInfo* i = info(s)) i->hide(i);
        m->slideOutSlots(m);
        return false;
    }
    if (m->slid == 1 || m->slid == 3) m->slideOutHeader(m);
    return true;
}

void errorDisplay(MemCardSaves* s) {
    int32_t code = s->result;
    // Codes outside 0 to 10 take the message of DAMAGED, which keeps the index inside the 11
    // texts.
    say(s, SAVES_WIN_MESSAGE, STGMCARD_errorTexts[code >= 0 && code <= 10 ? code : DAMAGED]);
    showStatus(s);
    // A load offers no repair: an error is just a message to confirm. errorAnswer repeats this
    // test, and the two must agree on which codes ask a question.
    if (loading()) {
        s->prompting = 1;
    } else if (code == NOT_FORMATTED) {
        // The format question starts on No, row 1, so a confirm without moving the cursor does not
        // format.
        s->choice = 1;
        ask(s, 25);
    } else if (code == NO_FILE) {
        // With 11 blocks used the 4 new ones make 15 and fit; with 12 they make 16 and do not.
        if (blocksUsed() + SAVE_BLOCKS > CARD_BLOCKS_MAX) {
            hide(s, SAVES_WIN_MESSAGE);
            // The substate stays ERROR_SHOWN, so the next frame runs this function again with
            // NO_ROOM and shows that message with the number of blocks needed.
            s->result = NO_ROOM;
            return;
        }
        ask(s, 26);
    } else {
        s->prompting = 1;
        if (code == NO_ROOM) sayNumber(s, SAVES_WIN_MESSAGE, STGMCARD_errorTexts[NO_ROOM], SAVE_BLOCKS);
    }
    s->task.substate = ERROR_SHOWN + 1;
}

void hideEverything(MemCardSaves* s) {
    for (int32_t w : {SAVES_WIN_MESSAGE, SAVES_WIN_STATUS, SAVES_WIN_PROMPT, SAVES_WIN_YES, SAVES_WIN_NO}) hide(s, w);
    hideCursor(s);
}

void errorAnswer(MemCardSaves* s, const NameButtons& b) {
    int32_t code = s->result;
    if (loading() || (code != NOT_FORMATTED && code != NO_FILE)) {
        if (b.pressed & (1u << NAME_BUTTON_CONFIRM)) {
            SOUND.playSound(MENU_SOUND_CONFIRM);
            s->prompting = 0;
            // Substate 1 puts the port question again, so a dismissed error leads back there after
            // a card check.
            go(s, CHECK_THEN, 1);
        }
        return;
    }
    moveChoice(s, b, &s->choice);
    if (b.pressed & (1u << NAME_BUTTON_CONFIRM)) {
        hideEverything(s);
        SOUND.playSound(MENU_SOUND_ANSWER);
        s->choosing = 0;
        if (s->choice == 0) {
            go(s, CHECK_THEN, code == NOT_FORMATTED ? FORMAT : CREATE);
            say(s, SAVES_WIN_MESSAGE, code == NOT_FORMATTED ? 30 : 31);
            showStatus(s);
            // The bar is started here because neither FORMAT nor CREATE starts it; their substates
            // only finish it.
            barGrow(s, BAR_FORMAT);
        } else {
            go(s, CHECK_THEN, 1);
            barReset(s);
        }
    } else if (b.pressed & (1u << NAME_BUTTON_CANCEL)) {
        hideEverything(s);
        SOUND.playSound(MENU_SOUND_CANCEL);
        go(s, CHECK_THEN, 1);
        s->choosing = 0;
        barReset(s);
    } else if (int32_t r = cardLost(s)) {
        s->result = r;
        s->choosing = 0;
        toError(s);
    }
}

// Makes whatever is not there yet. A window that cannot be made is left out, and the dialogue goes
// on without it.
void createWindows(MemCardSaves* s, Task** w) {
    struct Place {
        int32_t slot, x, y, depth, lines;
    } places[] = {
        {SAVES_WIN_TITLE, 205, 98 + 151, 1, 0}, {SAVES_WIN_STATUS, 20, 113, 2, 0}, {SAVES_WIN_MESSAGE, 20, 129, 1, 5},
        {SAVES_WIN_PROMPT, 20, 192, 2, 2},      {SAVES_WIN_YES, 207, 189, 0, 0},   {SAVES_WIN_NO, 207, 203, 0, 0},
    };
    for (const Place& p : places) {
        if (w[p.slot]) continue;
        TextWindow* t = createTextWindow(MENU_LAYER, 1, (int16_t)p.x, (int16_t)p.y);
        if (!t) continue;
        t->setDepth(t, p.depth);
        if (p.lines) t->setLines(t, (uint8_t)p.lines);
        t->setVisible(t, 0);
        w[p.slot] = &t->task;
    }
    if (!w[SAVES_WIN_CURSOR]) {
        if (Cursor* c = createCursor(MENU_LAYER, 0, 207, 189)) {
            c->setVisible(c, 0);
            w[SAVES_WIN_CURSOR] = &c->task;
        }
    }
    if (!w[SAVES_WIN_MENU]) {
        if (MemCardMenu* m = STGMCARD_createMenu(s)) w[SAVES_WIN_MENU] = &m->task;
    }
}

void runSubstate(MemCardSaves* s, Task** w) {
    Task* t = &s->task;
    NameButtons b = nameButtonsOf(0);
    const uint32_t confirm = 1u << NAME_BUTTON_CONFIRM, cancel = 1u << NAME_BUTTON_CANCEL;
    MemCardMenu* m = menu(s);
    // Read afresh every frame. fillSave uses it for the summary and substate 53 for the card
    // section, so it must not change between the pick and the last write, or the two would belong
    // to different slots.
    int32_t slot = STGMCARD_funcs.slot;
    int32_t r;
    switch (t->substate) {
        // Any substate without a case of its own lands here, 0 included.
        default:
            if (TextWindow* title = win(s, SAVES_WIN_TITLE)) title->setDepth(title, 1);
            say(s, SAVES_WIN_TITLE, loading() ? 14 : 1);
            if (!w[SAVES_WIN_INFO]) {
                if (MemCardInfo* i = STGMCARD_createInfo(s)) w[SAVES_WIN_INFO] = &i->task;
            }
            t->substate = 1;
            [[fallthrough]];
        case 1:
            // The port question waits until the dialogue has finished sliding in.
            if (s->slide[1].active) return;
            hide(s, SAVES_WIN_MESSAGE);
            say(s, SAVES_WIN_STATUS, loading() ? 15 : 2);
            say(s, SAVES_WIN_PROMPT, 29);
            // The Yes and No windows double as the two port labels, with the numbers 1 and 2.
            // PORT_CHOICE then lets moveChoice write the chosen row straight into port.
            sayNumber(s, SAVES_WIN_YES, 3, 1);
            sayNumber(s, SAVES_WIN_NO, 3, 2);
            cursorAt(s, s->port);
            s->choosing = 1;
            t->substate = PORT_CHOICE;
            return;
        case PORT_CHOICE:
            moveChoice(s, b, &s->port);
            if (b.pressed & confirm) {
                say(s, SAVES_WIN_MESSAGE, 4);
                showStatus(s);
                hide(s, SAVES_WIN_PROMPT);
                hideAnswers(s);
                // The bar is made on the first confirm and kept; the guard stops a later pass
                // through the port choice from making another.
                if (!w[SAVES_WIN_BAR]) {
                    if (MemCardPanel* p = STGMCARD_createPanel(205, 193, 98, 10)) w[SAVES_WIN_BAR] = &p->task;
                }
                if (MemCardPanel* p = bar(s)) {
                    p->setTop(p, BAR_TOP[0], BAR_TOP[1], BAR_TOP[2]);
                    p->setBottom(p, BAR_BOTTOM[0], BAR_BOTTOM[1], BAR_BOTTOM[2]);
                }
                SOUND.playSound(MENU_SOUND_ANSWER);
                s->choosing = 0;
                t->substate = CHECK_CARD;
            } else if (b.pressed & cancel) {
                SOUND.playSound(MENU_SOUND_CANCEL);
                s->hide(s);
                s->choosing = 0;
                // Only this way out sets the screen's step; leaving through LEAVE just hides the
                // dialogue.
                if (STGMCARD_funcs.screen) STGMCARD_funcs.screen->task.step = 1;
            }
            return;
        case CHECK_CARD:
            // This substate repeats while the card is busy, so the bar is started only from idle
            // and not asked to start again every frame.
            if (barIdle(s)) barGrow(s, BAR_CHECK);
            if (!(r = MEMCARD_FUNCS.accept(s->port))) return;
            s->result = r;
            // Raw 1 and 4 both go on to the directory read, whose own result replaces this one.
            // Anything else is kept and shown once the bar is full.
            if (r == 1 || r == 4) {
                t->substate = 11;
            } else {
                barFinish(s);
                t->substate = 12;
            }
            return;
        case 11:
            if (!(r = MEMCARD_FUNCS.list(s->port))) return;
            s->result = r;
            barFinish(s);
            t->substate = 12;
            return;
        case 12:
            // The result is held back until the bar has filled, even if the card answered sooner.
            if (!barFull(s)) return;
            if (s->result == 1)
                t->substate = READ_INFO;
            else
                toError(s);
            return;
        case READ_INFO:
            if (!barFull(s)) return;
            say(s, SAVES_WIN_MESSAGE, 5);
            showStatus(s);
            barReset(s);
            barGrow(s, BAR_CHECK);
            t->substate = 21;
            [[fallthrough]];
        case 21:
            if (!infoBuffer()) {
                // This is DAMAGED in raw form: substate 22 sends it through toError, which lowers
                // 9 to 8.
                s->result = DAMAGED + 1;
                t->substate = 22;
                return;
            }
            if (!(r = MEMCARD_FUNCS.read(s->port, infoBuffer(), MEMCARD_INFO_BYTES, STGMCARD_SECTION_INFO))) return;
            s->result = r;
            barFinish(s);
            t->substate = 22;
            return;
        case 22:
            if (!barFull(s)) return;
            if (s->result != 1) {
                toError(s);
                return;
            }
            if (STGMCARD_readInfo(&s->file, infoBuffer()) == STGMCARD_BAD_INFO) {
                s->result = STGMCARD_BAD_INFO;
                toError(s);
                return;
            }
            // Without the magic the fresh block stands in, in the buffer too.
            *infoBuffer() = s->file;
            // readInfo has already turned a last slot above 2 into 0, so the pick starts on one of
            // the three slots.
            STGMCARD_funcs.lastSlot = s->file.last;
            hide(s, SAVES_WIN_MESSAGE);
            hide(s, SAVES_WIN_STATUS);
            barReset(s);
            t->substate = OPEN_SLOTS;
            return;
        case OPEN_SLOTS:
            hide(s, SAVES_WIN_MESSAGE);
            hide(s, SAVES_WIN_STATUS);
            if (m) m->reset(m);
            t->substate = 31;
            return;
        // Each visit with an idle menu takes one step: the header at slid 0, the slots at 1, then
        // the pick, starting on the last slot used. Without a menu the dialogue goes straight on.
        case 31:
            if (!m) {
                t->substate = PICK_SHOWN;
                return;
            }
            if (m->task.substate != MENU_IDLE) return;
            if (m->slid == 0) {
                m->slideInHeader(m);
            } else if (m->slid == 1) {
                m->slideInSlots(m);
            } else {
                m->startPick(m, STGMCARD_funcs.lastSlot);
                t->substate = PICK_SHOWN;
            }
            return;
        case PICK_SHOWN:
            if (m && m->task.substate != MENU_CHOOSING) return;
            say(s, SAVES_WIN_PROMPT, loading() ? 16 : 6);
            if (MemCardInfo* i = info(s)) {
                i->drawing = 1;
                i->show(i);
                i->refresh(i);
            }
            t->substate = 33;
            return;
        case 33:
            if (b.pressed & confirm) {
                SOUND.playSound(MENU_SOUND_CONFIRM);
                menuTo(s, MENU_IDLE);
                if (loading()) {
                    go(s, CHECK_THEN, LOAD);
                } else if (s->file.saves[slot].name[0]) {
                    s->choice = 0;
                    ask(s, 7);
                    go(s, CHECK_THEN, OVERWRITE);
                } else {
                    go(s, CHECK_THEN, SAVE);
                }
            } else if (b.pressed & cancel) {
                SOUND.playSound(MENU_SOUND_CANCEL);
                menuTo(s, MENU_IDLE);
                go(s, CLOSE_MENU, 1);
            } else if ((r = cardLost(s))) {
                // closeForError stores the code as given, so the raw result is lowered here.
                closeForError(s, r - 1);
            }
            return;
        case OVERWRITE:
            moveChoice(s, b, &s->choice);
            if (b.pressed & confirm) {
                hideAnswers(s);
                SOUND.playSound(MENU_SOUND_ANSWER);
                s->choosing = 0;
                // No leads back to the pick just as cancel does. Both set the menu choosing again,
                // since it was made idle when the question opened.
                if (s->choice == 1) {
                    go(s, CHECK_THEN, PICK_SHOWN);
                    menuTo(s, MENU_CHOOSING);
                } else {
                    go(s, CHECK_THEN, SAVE);
                }
            } else if (b.pressed & cancel) {
                hideAnswers(s);
                SOUND.playSound(MENU_SOUND_CANCEL);
                go(s, CHECK_THEN, PICK_SHOWN);
                s->choosing = 0;
                menuTo(s, MENU_CHOOSING);
            } else if ((r = cardLost(s))) {
                hideAnswers(s);
                s->choosing = 0;
                closeForError(s, r - 1);
            }
            return;
        case SAVE:
            say(s, SAVES_WIN_PROMPT, 8);
            barGrow(s, BAR_SAVE);
            t->substate = 51;
            return;
        case 51:
            // Both buffers are needed before the first write, so a missing one ends the save
            // before it has written to the card.
            if (!infoBuffer() || !STGMCARD_funcs.imageBuffer) {
                closeForError(s, DAMAGED);
                return;
            }
            // The summaries of the other slots are what the screen holds.
            *infoBuffer() = s->file;
            // Builds the image and its summary together. The checksum stored by fillSave covers
            // the summaries of all slots, so the buffer must already hold the others when this
            // runs.
            STGMCARD_fillSave(STGMCARD_funcs.imageBuffer, infoBuffer(), slot,
                              STGMCARD_funcs.screen ? STGMCARD_funcs.screen->area : 0,
                              STGMCARD_funcs.screen ? STGMCARD_funcs.screen->place : 0);
            t->substate = 52;
            return;
        case 52:
            if (!(r = MEMCARD_FUNCS.write(s->port, infoBuffer(), MEMCARD_INFO_BYTES, STGMCARD_SECTION_INFO))) return;
            // The info block goes out first, and the image only once that write has succeeded.
            if (r == 1)
                t->substate = 53;
            else
                closeForError(s, r - 1);
            return;
        case 53:
            if (!(r = MEMCARD_FUNCS.write(s->port, STGMCARD_funcs.imageBuffer, GAME_SAVED_SIZE,
                                          STGMCARD_SECTION_SLOT0 + slot)))
                return;
            if (r == 1) {
                barFinish(s);
                t->substate = DONE;
            } else {
                closeForError(s, r - 1);
            }
            return;
        case LOAD:
            // An empty slot has nothing to load. DONE_SAVED serves as the wait for confirm, and
            // backToPick tells it to set the menu choosing again rather than idle.
            if (!s->file.saves[slot].name[0]) {
                say(s, SAVES_WIN_PROMPT, 24);
                s->prompting = 1;
                go(s, DONE_SAVED, PICK_SHOWN);
                s->backToPick = 1;
            } else {
                say(s, SAVES_WIN_PROMPT, 17);
                barGrow(s, BAR_LOAD);
                t->substate = 71;
            }
            return;
        case 71:
            if (!STGMCARD_funcs.imageBuffer) {
                closeForError(s, DAMAGED);
                return;
            }
            if (!(r = MEMCARD_FUNCS.read(s->port, STGMCARD_funcs.imageBuffer, GAME_SAVED_SIZE,
                                         STGMCARD_SECTION_SLOT0 + slot)))
                return;
            if (r != 1) {
                closeForError(s, r - 1);
            } else if (STGMCARD_loadImage(STGMCARD_funcs.imageBuffer) != 0) {
                // loadImage makes its tests before it copies anything over GAME, so on this path
                // the running game is unchanged.
                closeForError(s, DAMAGED);
            } else {
                barFinish(s);
                menuTo(s, MENU_IDLE);
                s->backToPick = 0;
                t->substate = DONE;
            }
            return;
        case CLOSE_MENU:
            // step names what follows the closing: 1 after a cancel, ERROR_SHOWN after
            // closeForError.
            if (closeMenu(s)) t->substate = t->step;
            return;
        case ERROR_SHOWN:
            errorDisplay(s);
            return;
        case ERROR_SHOWN + 1:
            errorAnswer(s, b);
            return;
        case FORMAT:
            if (!(r = MEMCARD_FUNCS.format(s->port))) return;
            s->result = r;
            if (r == 1) {
                barFinish(s);
                t->substate = 111;
            } else {
                toError(s);
            }
            return;
        case 111:
            if (!barFull(s)) return;
            // toError lowers result, which is 1 after a good format, to 0. NO_FILE is stored
            // afterwards so that the error display goes on to offer creating the file; stored
            // before, it would be lowered from 5 to 4 and bring the format question back.
            toError(s);
            s->result = NO_FILE;
            return;
        case CREATE:
            t->substate = 121;
            return;
        case 121:
            if (!(r = MEMCARD_FUNCS.create(s->port))) return;
            s->result = r;
            if (r == 1)
                t->substate = 122;
            else
                toError(s);
            return;
        case 122:
            // The new file is written in pieces: header, icons, then info block. A failed header
            // write gets its own raw value, 10, which becomes code 9 and text 36.
            if (!(r = MEMCARD_FUNCS.write(s->port, &MEMCARD.header, MEMCARD_PIECE, 0))) return;
            if (r != 1) {
                s->result = 10;
                toError(s);
            } else if (MEMCARD.iconCount < 1 || MEMCARD.iconCount > 3) {
                s->result = 3;
                toError(s);
            } else {
                MEMCARD.iconIndex = 0;
                t->substate = 123;
            }
            return;
        case 123: {
            int32_t frame = MEMCARD.iconIndex;
            // Icon 0 goes one MEMCARD_PIECE into the file, after the header, and icon 1 two pieces
            // in. The offset is passed shifted left by 8 bits.
            if (!(r = MEMCARD_FUNCS.write(s->port, MEMCARD.icons[frame], MEMCARD_PIECE,
                                          (MEMCARD_PIECE * (frame + 1)) << 8)))
                return;
            if (r != 1) {
                s->result = 11;
                toError(s);
                return;
            }
            // iconIndex moves on only after a finished write. With 3 icons the writes are 0, 1 and
            // 2, and reaching 3 lets the info block follow.
            if (++MEMCARD.iconIndex < MEMCARD.iconCount) return;
            freshInfo(s);
            t->substate = 124;
            return;
        }
        case 124:
            if (!(r = MEMCARD_FUNCS.write(s->port, infoBuffer(), MEMCARD_INFO_BYTES, STGMCARD_SECTION_INFO))) return;
            s->result = r;
            barFinish(s);
            t->substate = 125;
            return;
        case 125:
            if (!barFull(s)) return;
            barReset(s);
            if (s->result == 1)
                t->substate = OPEN_SLOTS;
            else
                toError(s);
            return;
        case CHECK_THEN:
            if (!(r = MEMCARD_FUNCS.check(s->port))) return;
            s->result = r;
            t->substate = CHECK_THEN + 1;
            return;
        case CHECK_THEN + 1:
            if (s->result != 1) {
                for (int32_t wnd : {SAVES_WIN_MESSAGE, SAVES_WIN_PROMPT}) hide(s, wnd);
                hideAnswers(s);
                barReset(s);
                s->choice = 0;
                s->result -= 1;
            }
            t->substate = t->step;
            t->step = t->counter;
            return;
        case DONE:
            if (!barFull(s)) return;
            if (loading()) {
                say(s, SAVES_WIN_PROMPT, 18);
                // GAME already holds the loaded state. On confirm the task runs through 502, 400,
                // 401, 600 and 601.
                go(s, DONE_LOADED, CHECK_THEN);
            } else {
                // s->file takes over the new summary only now that both writes have succeeded.
                // After a failed save it still holds the old ones, and substate 51 starts the next
                // attempt from them.
                s->file = *infoBuffer();
                s->refresh(s);
                say(s, SAVES_WIN_PROMPT, 9);
                go(s, DONE_SAVED, PICK_SHOWN);
            }
            barReset(s);
            s->prompting = 1;
            return;
        case DONE_SAVED:
            if (b.pressed & confirm) {
                SOUND.playSound(MENU_SOUND_CONFIRM);
                s->prompting = 0;
                t->substate = t->step;
                if (!loading()) {
                    t->step = 0;
                    menuTo(s, MENU_CHOOSING);
                } else {
                    hide(s, SAVES_WIN_PROMPT);
                    t->step = LEAVE;
                    menuTo(s, s->backToPick ? MENU_CHOOSING : MENU_IDLE);
                }
            } else if (cardLost(s)) {
                // A card lost at this point is reported as code 1, text 10, whatever the raw
                // result was.
                s->prompting = 0;
                closeForError(s, 1);
            }
            return;
        // Unlike DONE_SAVED this wait does not watch the card, as the data has been copied into
        // GAME.
        case DONE_LOADED:
            if (b.pressed & confirm) {
                SOUND.playSound(MENU_SOUND_CONFIRM);
                s->prompting = 0;
                t->substate = t->step;
                hide(s, SAVES_WIN_PROMPT);
                t->step = LEAVE;
                menuTo(s, MENU_IDLE);
            }
            return;
        case LEAVE:
            if (closeMenu(s)) t->substate = LEAVE + 1;
            return;
        case LEAVE + 1:
            s->hide(s);
            return;
    }
}

void draw(MemCardSaves* s) {
    SpriteDrawer* d = mcDrawer(2);
    if (s->prompting) {
        int32_t now = GFX.funcs.getTime();
        // The arrow moves on one clut row once at least 3 ticks have passed, and wraps after five:
        // 0, 1, 2, 3, 4, 0.
        if (now - s->arrowTime >= ARROW_TICKS) {
            s->arrowTime = now;
            s->arrowFrame = (s->arrowFrame + 1) % 5;
        }
        if (const uint8_t* arrows = FILE_CACHE.getEntry((uint32_t)STGMCARD_ARROW_FILE << 16 | 0)) {
            d->setTexture(320, 0);
            d->setClutRow(s->arrowFrame);
            d->draw(arrows, ARROW_FRAME, 294, 208);
            // The arrow set a texture and a clut row on the drawer, so one is fetched anew for the
            // main frame.
            d = mcDrawer(2);
        }
    }
    // 5 and 89 repeat originX and originY from STGMCARD_updateSaves. The title follows those
    // fields, so the frame and the title drift apart if only one pair is changed.
    d->draw(mcSheet(), MAIN_FRAME, 5 + s->slide[0].value, 89 + s->slide[1].value);
    if (s->choosing) mcDrawer(1)->draw(mcSheet(), ANSWER_FRAME, 188, 185);
}

void refreshSaves(MemCardSaves* s) {
    if (MemCardInfo* i = info(s)) i->refresh(i);
}

// Hides everything but the title, which goes on the first pass in TASK_LEAVING. The task itself
// stays and is still drawn in that state.
void hideSaves(MemCardSaves* s) {
    for (int32_t w : {SAVES_WIN_MESSAGE, SAVES_WIN_STATUS, SAVES_WIN_PROMPT, SAVES_WIN_YES, SAVES_WIN_NO}) hide(s, w);
    hideCursor(s);
    barReset(s);
    s->task.setState(&s->task, TASK_LEAVING);
}

}  // namespace

// Indexed by the lowered error code: a raw 5 becomes code 4 and text 11.
const int32_t STGMCARD_errorTexts[11] = {1, 10, 27, 10, 11, 12, 28, 13, 38, 36, 37};

MemCardSaves* STGMCARD_createSaves(Task* screen) {
    // The second size makes room for one child pointer for each window slot.
    MemCardSaves* s = (MemCardSaves*)createTask(STGMCARD_updateSaves, (int32_t)sizeof(MemCardSaves),
                                                SAVES_WINDOWS * (int32_t)sizeof(Task*));
    if (!s) return nullptr;
    s->screen = screen;
    s->layer = MENU_LAYER;
    s->refresh = refreshSaves;
    s->hide = hideSaves;
    return s;
}

void STGMCARD_updateSaves(Task* task, Task** children) {
    MemCardSaves* s = (MemCardSaves*)task;
    switch (task->state) {
        case TASK_RUNNING:
            // The slides move before the substate runs, so substate 1 sees the end of the slide in
            // the same frame.
            STGMCARD_funcs.updateLerp(&s->slide[0]);
            STGMCARD_funcs.updateLerp(&s->slide[1]);
            runSubstate(s, children);
            // runSubstate may have hidden the dialogue and changed the state; the title then stays
            // where it was.
            if (task->state == TASK_RUNNING) {
                // x is 5 + 200 = 205. y begins at 89 + 9 + 151 = 249, where createWindows puts the
                // title, and ends at 98 when the slide reaches 0.
                if (TextWindow* title = win(s, SAVES_WIN_TITLE))
                    title->setPos(title, (int16_t)(s->originX + 200 + s->slide[0].value),
                                  (int16_t)(s->originY + 9 + s->slide[1].value));
            }
            draw(s);
            return;
        case TASK_LEAVING:
            if (task->substate == 0) {
                hide(s, SAVES_WIN_TITLE);
                task->substate = 1;
            }
            draw(s);
            return;
        case TASK_DESTROY:
            return;
        // A new task is set up here and switched to running; its substates are not run in this
        // pass.
        default:
            s->originX = 5;
            s->originY = 89;
            STGMCARD_funcs.startLerp(&s->slide[1], 151, 0, 10);
            createWindows(s, children);
            task->setState(task, TASK_RUNNING);
            return;
    }
}
