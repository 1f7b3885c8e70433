// The deck list: the three decks with their names and colour counts, a
// highlight to pick one, then the choice between editing its cards and
// renaming it on the keyboard. Cancel darkens the screen and returns to the
// mode the editor was entered from, with the same argument.
#include "cardgame/deck_editor.h"

#include "cardgame/card_panel.h"
#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/text_boxes.h"
#include "pc/text_fit.h"

namespace {


Cursor* screenCursor(Task** w) { return (Cursor*)w[CRDDEK_SCREEN_CURSOR]; }

void say(Task** w, int32_t slot, int32_t entry) { cardWinSay(w, slot, CRDDEK_TEXT_BASE, entry); }

// Fills only the slots that are still empty, so calling it again makes no duplicates. A window
// that can't be made leaves its slot as it was, and everything made here starts hidden until
// stepScreen shows it.
void createWindows(DeckScreen* s, Task** w) {
    auto make = [&](int32_t slot, int32_t x, int32_t y) {
        if (w[slot]) return;
        TextWindow* t = pcFitWin_deck_screen((int16_t)s->layer, 1, (int16_t)x, (int16_t)y);
        if (!t) return;
        t->setDepth(t, 5);
        t->setVisible(t, 0);
        w[slot] = &t->task;
    };
    make(CRDDEK_SCREEN_TITLE, 151, 34);
    for (int32_t d = 0; d < CRDDEK_DECKS; d++) {
        // Each deck owns a run of CRDDEK_ROW_WINDOWS slots, the name first and then one count per
        // colour. Rows are 45 apart: for deck 2 the name is at y 173 and the second colour's count
        // at x 94, y 190. The row pictures in drawScreen use the same spacing.
        int32_t row = CRDDEK_SCREEN_ROWS + d * CRDDEK_ROW_WINDOWS;
        make(row, 28, 83 + 45 * d);
        for (int32_t j = 0; j < CRDDEK_COLOURS; j++) make(row + 1 + j, 59 + 35 * j, 100 + 45 * d);
    }
    for (int32_t k = 0; k < 2; k++) make(CRDDEK_SCREEN_OPTIONS + k, 167, 35 + 14 * k);
    if (!w[CRDDEK_SCREEN_CURSOR])
        if (Cursor* c = createCursor((int16_t)s->layer, 5, 154, 35)) {
            c->setVisible(c, 0);
            w[CRDDEK_SCREEN_CURSOR] = &c->task;
        }
}

// Option k is the value renaming takes when it is picked, so the order of entries 26 and 27 has to
// match the branches in openChild.
void showOptions(Task** w, int32_t show) {
    for (int32_t k = 0; k < 2; k++)
        if (show)
            say(w, CRDDEK_SCREEN_OPTIONS + k, 26 + k);
        else
            cardWinHide(w, CRDDEK_SCREEN_OPTIONS + k);
}

void placeCursor(DeckScreen* s, Task** w, int32_t visible) {
    if (Cursor* c = screenCursor(w)) {
        // The step of 14 matches the option windows: renaming 0 puts the cursor at y 35 and 1 at y
        // 49.
        c->setPos(c, 154, 35 + 14 * s->renaming);
        c->setVisible(c, visible);
    }
}

void freezeScreenCursor(Task** w, int32_t frozen) {
    if (Cursor* c = screenCursor(w)) {
        c->setStill(c, frozen);
        c->setPalette(c, frozen ? 7 : 0);
    }
}

void chooseDeck(DeckScreen* s) {
    Task* t = &s->task;
    // Movement also follows held-key repeats, but confirm and cancel below react to fresh presses
    // only.
    uint16_t pressed = PAD.getPressed(0), moved = (uint16_t)(pressed | PAD.getRepeated(0));
    int32_t deck = s->deck;
    if (moved & CRDDEK_UP) {
        // The list stops at both ends instead of wrapping, and a push against an end leaves deck
        // unchanged, so no sound plays.
        if (deck > 0) deck--;
    } else if (moved & CRDDEK_DOWN) {
        if (deck < CRDDEK_DECKS - 1) deck++;
    }
    if (deck != s->deck) {
        s->deck = deck;
        SOUND.playSound(MENU_SOUND_MOVE);
    }
    // Runs after the move, so a direction and confirm in the same frame pick the newly highlighted
    // deck.
    if (pressed & CRDDEK_CONFIRM) {
        SOUND.playSound(MENU_SOUND_CONFIRM);
        t->setSubstate(t, 10);
    } else if (pressed & CRDDEK_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        t->setSubstate(t, 100);
    }
}

void chooseOption(DeckScreen* s, Task** w) {
    Task* t = &s->task;
    uint16_t pressed = PAD.getPressed(0);
    int32_t renaming = s->renaming;
    if (pressed & CRDDEK_UP)
        renaming = 0;
    else if (pressed & CRDDEK_DOWN)
        renaming = 1;
    if (renaming != s->renaming) {
        s->renaming = renaming;
        SOUND.playSound(MENU_SOUND_CURSOR);
        placeCursor(s, w, 1);
    }
    if (pressed & CRDDEK_CONFIRM) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        t->setSubstate(t, 50);
        // Marks the closing that follows as leading to a child. Substates 52 and 53 read it to
        // pick the panel to close, and openChild reads it to tell opening a child from leaving.
        t->step = 1;
    } else if (pressed & CRDDEK_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        t->setSubstate(t, 15);
    }
}

void openChild(DeckScreen* s, Task** w) {
    Task* t = &s->task;
    // Substate 54 is reached both after the rows have folded and after the fade out; a step other
    // than 1 means the screen is to end.
    if (t->step != 1) {
        t->state = TASK_DESTROY;
        return;
    }
    Task* child = nullptr;
    if (s->renaming == 0) {
        if (DeckEditor* e = STCRDDEK_createEditor(s, s->deck)) child = &e->task;
    } else if (NameEntry* e = STCRDDEK_createNameEntry(GAME.decks[s->deck].name)) {
        child = &e->task;
    }
    // Stored even when null: watchChild takes an empty slot as a child that is gone and returns to
    // state 1, so a failed creation brings the list back.
    w[CRDDEK_SCREEN_CHILD] = child;
    t->setState(t, 2);
}

// Runs one stage a frame. Substates 0 to 3 unfold the rows, 10 to 12 swap the title for the
// options, 15 to 17 swap them back, 50 to 54 fold everything away before a child opens, and 100
// and 101 fade out to leave.
void stepScreen(DeckScreen* s, Task** w) {
    Task* t = &s->task;
    auto& f = STCRDDEK_funcs;
    switch (t->substate) {
        default:
            // Counted before any row appears, because STCRDDEK_showDeckRow only prints what is
            // already in s->kinds.
            s->countKinds(s);
            f.startFade(&s->panels[0], 1);
            f.startFade(&s->rowPanels[0], 1);
            s->chosen = 0;
            t->setSubstate(t, 1);
            return;
        case 1:
            f.updateFade(&s->panels[0]);
            // Only the row's fade is waited for. The title panel was started in the same frame
            // with the same duration, so the two run side by side.
            if (!f.updateFade(&s->rowPanels[0])) return;
            say(w, CRDDEK_SCREEN_TITLE, 25);
            STCRDDEK_showDeckRow(s, w, 0, 1);
            f.startFade(&s->rowPanels[1], 1);
            t->nextSubstate(t);
            return;
        case 2:
            if (!f.updateFade(&s->rowPanels[1])) return;
            STCRDDEK_showDeckRow(s, w, 1, 1);
            f.startFade(&s->rowPanels[2], 1);
            // The highlight opens along with the last row, so it is complete when choosing begins.
            f.startFade(&s->panels[2], 1);
            t->nextSubstate(t);
            return;
        case 3:
            f.updateFade(&s->panels[2]);
            if (!f.updateFade(&s->rowPanels[2])) return;
            STCRDDEK_showDeckRow(s, w, 2, 1);
            t->nextSubstate(t);
            return;
        case CRDDEK_CHOOSING_DECK: chooseDeck(s); return;
        case 10:
            // Makes drawScreen swap the cycling highlight for the still one while the options are
            // up.
            s->chosen = 1;
            cardWinHide(w, CRDDEK_SCREEN_TITLE);
            f.startFade(&s->panels[0], 0);
            t->nextSubstate(t);
            return;
        case 11:
            if (!f.updateFade(&s->panels[0])) return;
            cardWinHide(w, CRDDEK_SCREEN_TITLE);
            f.startFade(&s->panels[1], 1);
            t->nextSubstate(t);
            return;
        case 12:
            if (!f.updateFade(&s->panels[1])) return;
            s->renaming = 0;
            placeCursor(s, w, 1);
            showOptions(w, 1);
            t->nextSubstate(t);
            return;
        case CRDDEK_CHOOSING_OPTION: chooseOption(s, w); return;
        case 15:
            // Cursor and texts go before the panel starts to shrink, since the scaling in
            // drawScreen applies to the sheet's pictures and not to the windows.
            placeCursor(s, w, 0);
            showOptions(w, 0);
            f.startFade(&s->panels[1], 0);
            t->setSubstate(t, 16);
            return;
        case 16:
            if (!f.updateFade(&s->panels[1])) return;
            f.startFade(&s->panels[0], 1);
            t->nextSubstate(t);
            return;
        case 17:
            if (!f.updateFade(&s->panels[0])) return;
            // The title's text returns only once its panel is fully open, and the highlight starts
            // cycling again at the same moment.
            say(w, CRDDEK_SCREEN_TITLE, 25);
            s->chosen = 0;
            t->setSubstate(t, CRDDEK_CHOOSING_DECK);
            return;
        case 50:
            // The options stay on screen while rows 2 and 1 fold, so the cursor is held still in
            // another palette until substate 52 releases and hides it.
            freezeScreenCursor(w, 1);
            f.startFade(&s->panels[2], 0);
            f.startFade(&s->rowPanels[2], 0);
            // Rows fold from the bottom up, the reverse of the opening, and each row's texts are
            // hidden as its own fade starts.
            STCRDDEK_showDeckRow(s, w, 2, 0);
            t->substate = 51;
            return;
        case 51:
            f.updateFade(&s->panels[2]);
            if (!f.updateFade(&s->rowPanels[2])) return;
            f.startFade(&s->rowPanels[1], 0);
            STCRDDEK_showDeckRow(s, w, 1, 0);
            t->substate = 52;
            return;
        case 52:
            if (!f.updateFade(&s->rowPanels[1])) return;
            // With step 1 the options panel is the one open at the top; otherwise it is the
            // title's.
            if (t->step == 1) {
                freezeScreenCursor(w, 0);
                placeCursor(s, w, 0);
                showOptions(w, 0);
                f.startFade(&s->panels[1], 0);
            } else {
                cardWinHide(w, CRDDEK_SCREEN_TITLE);
                f.startFade(&s->panels[0], 0);
            }
            f.startFade(&s->rowPanels[0], 0);
            STCRDDEK_showDeckRow(s, w, 0, 0);
            t->substate = 53;
            return;
        case 53:
            // Must pick the same panel that substate 52 began to close, or that panel would stop
            // part way.
            f.updateFade(t->step == 1 ? &s->panels[1] : &s->panels[0]);
            if (f.updateFade(&s->rowPanels[0])) t->substate = 54;
            return;
        case 54: openChild(s, w); return;
        case 100:
            // Leaving skips the folding: the list goes on being drawn whole while the fader runs
            // over it.
            if (ScreenFade* fade = menuCreateFader(&STCRDDEK_kit)) {
                w[CRDDEK_SCREEN_FADER] = &fade->task;
                fade->start(fade, 0, CRDDEK_CLOSE_FRAMES);
            }
            t->nextSubstate(t);
            return;
        case 101: {
            Task* fade = w[CRDDEK_SCREEN_FADER];
            // Without a fader (none could be made) the editor still leaves.
            if (!fade || fade->state == TASK_LEAVING) t->setSubstate(t, 54);
            return;
        }
    }
}

// The child open in state 2: the name entry's accepted name goes into the
// deck at once; the screen comes back when the keyboard or editor is gone.
void watchChild(DeckScreen* s, Task** w) {
    Task* t = &s->task;
    Task* child = w[CRDDEK_SCREEN_CHILD];
    // For the card editor there is nothing to collect, so the screen just waits for the slot to
    // empty. An empty slot ends the wait for the keyboard as well.
    if (s->renaming == 0 || !child) {
        if (!child) t->setState(t, 1);
        return;
    }
    NameEntry* e = (NameEntry*)child;
    // Substate 1 records that the name has been taken, so it is copied and the keyboard closed
    // just once.
    if (t->substate != 1) {
        if (child->substate != NAME_ENTRY_ACCEPTED) return;
        Deck& deck = GAME.decks[s->deck];
        // The keyboard is offered one byte less than the field holds, and the last byte is then
        // zeroed, so the stored name has an end.
        e->getName(e, (uint8_t*)deck.name, (int32_t)sizeof deck.name - 1);
        deck.name[sizeof deck.name - 1] = 0;
        e->close(e);
        t->substate = 1;
    } else if (child->state == 2) {
        // After close the keyboard is watched until it reaches its state 2; this screen then
        // destroys it and goes back to the list.
        child->setState(child, TASK_DESTROY);
        t->setState(t, 1);
    }
}

// A scale of 4096 is full size. Below PANEL_LEVEL_MAX the level itself is the width scale, so 2048
// in that range gives half width; from the maximum on the panel is drawn at exactly 4096. The
// pivot is the point that stays put as it grows.
void scaleH(SpriteDrawer* d, const PanelAnim& p, int32_t px, int32_t py) {
    d->setScale(p.level < PANEL_LEVEL_MAX ? p.level : 4096, 4096, 4096);
    d->setPivot(px, py);
}

void drawScreen(DeckScreen* s) {
    const uint8_t* sheet = deckSheet();
    SpriteDrawer* d = deckDrawer(7);
    // tick alternates between 0 and 1, so the backdrop moves one pixel every second frame. scroll
    // takes the values 0 to CRDDEK_BACKDROP_WRAP, both included, before starting over.
    if (s->tick) {
        if (++s->scroll > CRDDEK_BACKDROP_WRAP) s->scroll = 0;
        s->tick = 0;
    } else {
        s->tick = 1;
    }
    d->draw(sheet, 8, s->scroll, s->scroll);
    d = deckDrawer(6);
    if (s->panels[0].level > 0) {
        scaleH(d, s->panels[0], 320, 34);
        d->draw(sheet, 48, 123, 28);
    }
    for (int32_t r = 0; r < CRDDEK_DECKS; r++) {
        if (s->rowPanels[r].level <= 0) continue;
        // The pivot's x is the row's own left edge, so rows unfold to the right, while the title
        // and options panels are pinned at x 320. Row 2 is drawn at y 170 with its pivot at y 189.
        scaleH(d, s->rowPanels[r], 23, 99 + 45 * r);
        d->draw(sheet, 65, 23, 80 + 45 * r);
    }
    if (s->panels[1].level > 0) {
        scaleH(d, s->panels[1], 320, 55);
        d->draw(sheet, 45, 146, 28);
    }
    d->setScale(4096, 4096, 4096);
    if (s->panels[2].level > 0) {
        d = deckDrawer(5);
        int32_t level = s->panels[2].level < PANEL_LEVEL_MAX ? s->panels[2].level : 4096;
        d->setScale(4096, level, 4096);
        d->setPivot(23, 99 + 45 * s->deck);
        if (s->chosen) {
            d->draw(sheet, 68, 23, 80 + 45 * s->deck);
        } else {
            int32_t now = GFX.funcs.getTime();
            // The colour row advances once more than 4 units of time have passed since the last
            // change, and after 15 it returns to 0.
            if (now - s->cursorTime > 4) {
                s->cursorTime = now;
                s->cursorFrame = (s->cursorFrame + 1) % 16;
            }
            d->setClutRow(s->cursorFrame);
            d->draw(sheet, 66, 23, 80 + 45 * s->deck);
            // Puts the colour row back so that the cycling does not carry over into later draws.
            d->setClutRow(0);
        }
        d->setScale(4096, 4096, 4096);
    }
}

}  // namespace

Task* STCRDDEK_createScreen() {
    DeckScreen* s = (DeckScreen*)createTask(STCRDDEK_updateScreen, (int32_t)sizeof(DeckScreen),
                                            CRDDEK_SCREEN_CHILDREN * (int32_t)sizeof(Task*));
    // Callers have to expect null when the task can't be made.
    if (!s) return nullptr;
    s->countKinds = STCRDDEK_countCardKinds;
    s->layer = MENU_LAYER;
    s->depth = 7;
    return &s->task;
}

// TASK_FIRST loads, TASK_RUNNING shows the list, state 2 keeps drawing behind an open child, and
// TASK_DESTROY asks for the previous mode.
void STCRDDEK_updateScreen(Task* task, Task** children) {
    DeckScreen* s = (DeckScreen*)task;
    switch (task->state) {
        case TASK_FIRST:
            if (task->substate == 0) {
                STCRDDEK_funcs.loadFiles();
                task->nextSubstate(task);
            } else if (!STCRDDEK_funcs.filesLoading()) {
                // Windows wait for the text files, and the durations are set before stepScreen
                // starts its first fade.
                createWindows(s, children);
                for (int32_t i = 0; i < 3; i++) s->panels[i].duration = s->rowPanels[i].duration = CRDDEK_PANEL_FRAMES;
                task->nextState(task);
            }
            return;
        case TASK_RUNNING:
            stepScreen(s, children);
            // stepScreen may have ended the screen through openChild in this very frame; it is
            // then not drawn again.
            if (task->state != TASK_DESTROY) drawScreen(s);
            return;
        case 2:
            watchChild(s, children);
            drawScreen(s);
            return;
        case TASK_DESTROY:
            // The tree of a mode being left is torn down through this state
            // too; that must not replace the mode being asked for.
            if (!GAME.funcs.isModeChangePending())
                GAME.funcs.requestMode(GAME.funcs.getPrevMode(), GAME.funcs.getModeArg());
            return;
    }
}

void STCRDDEK_countCardKinds(DeckScreen* s) {
    for (int32_t d = 0; d < CRDDEK_DECKS; d++) {
        for (int32_t j = 0; j < CRDDEK_COLOURS; j++) s->kinds[d][j] = 0;
        for (int32_t i = 0; i < CRDDEK_PLACES; i++)
            if (int32_t colour = deckCardColour(GAME.decks[d].cards[i])) s->kinds[d][colour - 1]++;
    }
}

// Shows or hides one deck's whole run of windows. Hiding goes through every slot of the run, while
// showing passes over windows that are missing.
void STCRDDEK_showDeckRow(DeckScreen* s, Task** w, int32_t d, int32_t show) {
    int32_t row = CRDDEK_SCREEN_ROWS + d * CRDDEK_ROW_WINDOWS;
    if (!show) {
        for (int32_t i = 0; i < CRDDEK_ROW_WINDOWS; i++) cardWinHide(w, row + i);
        return;
    }
    if (TextWindow* t = cardWin(w, row)) {
        // A save's name field may lack its end.
        uint8_t name[sizeof GAME.decks[d].name + 1] = {};
        for (size_t i = 0; i < sizeof GAME.decks[d].name; i++) name[i] = (uint8_t)GAME.decks[d].name[i];
        t->setText(t, name);
        t->setVisible(t, 1);
    }
    for (int32_t j = 0; j < CRDDEK_COLOURS; j++)
        if (TextWindow* t = cardWin(w, row + 1 + j)) {
            t->setNumber(t, 0, s->kinds[d][j]);
            t->setRightAlign(t, 1);
            t->setVisible(t, 1);
        }
}
