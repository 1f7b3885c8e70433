// The two plainest screens of the partner-page pattern: the card screen,
// which leaves the menu for the card album or the deck editor once the
// picture has gone black, and the vaskvolve-scene setting, a yes/no choice
// that marks the stored setting.
#include "menus/field_menu.h"

#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/text_boxes.h"

namespace {

// Runs two yes/no style screens on one shared frame: updateScreen builds the windows on the first
// update, then calls the screen's run function and draws the pattern. What differs is held in two
// hook tables, whose functions show the texts and handle the choice. The chosen row is kept in
// choice, 0 for the upper and 1 for the lower. The card screen also runs a fade of its own between
// the choice and the pattern's end, carrying the pick in the task's step; the setting screen
// writes its result at once and closes.
enum { CHOICE_X = 184, CHOICE_Y = 58, CHOICE_STEP = 14 };

// The casts between task, PagedScreen and PartyScreen work only while each is the first member of
// the next larger one.
PartyScreen* party(PagedScreen* s) { return (PartyScreen*)s; }
Task** windows(PagedScreen* s) { return s->task.children; }
TextWindow* window(PagedScreen* s, int32_t slot) { return (TextWindow*)windows(s)[slot]; }
Cursor* cursor(PagedScreen* s) { return (Cursor*)windows(s)[PARTY_CURSOR]; }

void setText(TextWindow* w, int32_t entry) {
    if (!w) return;
    w->setString(w, STSTATUS_menuText(), entry);
    w->setVisible(w, 1);
}

void hide(TextWindow* w) {
    if (w) w->setVisible(w, 0);
}

// A window or cursor that cannot be created leaves a null slot. The helpers here test for that, so
// the screen goes on without it.
void createWindows(PartyScreen* s, Task** children) {
    PagedScreen* ps = &s->screen;
    const int16_t layer = (int16_t)ps->layer;
    STSTATUS_createPages(ps, children, s->pages);
    // The two option rows, at y 58 and 72, must match CHOICE_Y and CHOICE_STEP, or the cursor no
    // longer points at them.
    const struct {
        int32_t slot;
        int16_t x, y;
    } texts[] = {{PARTY_HELP, 20, 198},    {PARTY_HINT, 20, 212},         {PARTY_CHOICE_TITLE, 178, 42},
                 {PARTY_OPTIONS, 197, 58}, {PARTY_OPTIONS + 1, 197, 72}};
    for (const auto& t : texts) {
        TextWindow* w = createTextWindow(layer, 1, t.x, t.y);
        children[t.slot] = w ? &w->task : nullptr;
    }
    if (TextWindow* help = window(ps, PARTY_HELP)) help->setLines(help, 2);
    Cursor* c = createCursor(layer, ps->depth - 1, CHOICE_X, CHOICE_Y);
    // Hidden until showChoices turns it on together with the option texts.
    if (c) c->setVisible(c, 0);
    children[PARTY_CURSOR] = c ? &c->task : nullptr;
}

void moveCursor(PartyScreen* s) {
    if (Cursor* c = cursor(&s->screen)) c->setPos(c, CHOICE_X, CHOICE_Y + CHOICE_STEP * s->choice);
}

// The help and hint of a screen, shown with its last page.
void showHelp(PagedScreen* s, int32_t show, int32_t help) {
    if (!show) {
        hide(window(s, PARTY_HELP));
        hide(window(s, PARTY_HINT));
        return;
    }
    setText(window(s, PARTY_HELP), help);
    setText(window(s, PARTY_HINT), 21);
}

void showChoices(PagedScreen* s, int32_t show, int32_t title, int32_t upper) {
    Cursor* c = cursor(s);
    if (!show) {
        // Clears the title and both options in one loop, which relies on their slots being
        // consecutive and ending right before PARTY_CURSOR.
        for (int32_t slot = PARTY_CHOICE_TITLE; slot < PARTY_CURSOR; slot++) hide(window(s, slot));
        if (c) c->setVisible(c, 0);
        return;
    }
    setText(window(s, PARTY_CHOICE_TITLE), title);
    // The lower option's text must directly follow the upper one's in the menu text: the card
    // screen passes 74 and shows 74 and 75.
    setText(window(s, PARTY_OPTIONS), upper);
    setText(window(s, PARTY_OPTIONS + 1), upper + 1);
    if (c) c->setVisible(c, 1);
}

// Up and down on the two rows; true when the row changed (sound and cursor
// follow).
bool moveChoice(PartyScreen* s, uint16_t moved) {
    // There is no wrap-around: up on the upper row or down on the lower one changes nothing and
    // makes no sound.
    const int32_t old = s->choice;
    if (STSTATUS_button(moved, FMENU_UP))
        s->choice = 0;
    else if (STSTATUS_button(moved, FMENU_DOWN))
        s->choice = 1;
    if (s->choice == old) return false;
    SOUND.playSound(MENU_SOUND_CURSOR);
    moveCursor(s);
    return true;
}

// The first update only builds the screen; running and drawing start with the next one. The depth
// loop treats each slot below PARTY_CURSOR as a text window, so no other kind of task may be put
// there.
void updateScreen(Task* task, Task** children, const PagedScreenHooks* hooks, void (*run)(PartyScreen*),
                  bool textsNearer) {
    PartyScreen* s = (PartyScreen*)task;
    switch (task->state) {
        case TASK_FIRST:
            task->nextState(task);
            STSTATUS_armPattern(&s->screen);
            createWindows(s, children);
            if (textsNearer)
                for (int32_t slot = 0; slot < PARTY_CURSOR; slot++)
                    if (TextWindow* w = (TextWindow*)children[slot]) w->setDepth(w, s->screen.depth - 1);
            return;
        case TASK_RUNNING:
            run(s);
            STSTATUS_drawPattern(&s->screen, hooks);
            return;
        default:
            return;
    }
}

// The card screen.

void showCardTexts(PagedScreen* s, int32_t show) {
    showHelp(s, show, 76);
    showChoices(s, show, 11, 74);
}

void chooseCardOption(PagedScreen* ps) {
    PartyScreen* s = party(ps);
    Task* t = &ps->task;
    const uint16_t pressed = STSTATUS_padPressed();
    // Moving comes before the confirm test, so a direction and confirm arriving together pick the
    // new row.
    moveChoice(s, STSTATUS_padMoved());
    if (STSTATUS_button(pressed, FMENU_CONFIRM)) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        t->setSubstate(t, CARD_FADE);
        // The step keeps the pick through the fade until endCardScreen turns it into a mode.
        t->step = s->choice == 0 ? CARD_PICK_ALBUM : CARD_PICK_DECKS;
    } else if (STSTATUS_button(pressed, FMENU_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        t->setSubstate(t, PATTERN_CLOSE);
    }
}

void endCardScreen(PagedScreen* ps) {
    Task* t = &ps->task;
    const int32_t mode = t->step == CARD_PICK_ALBUM ? CARD_ALBUM_MODE : t->step == CARD_PICK_DECKS ? CARD_DECKS_MODE : 0;
    // No pick was made, as after a cancel, so the screen simply ends itself and no mode is
    // requested.
    if (!mode) {
        t->setState(t, TASK_DESTROY);
        return;
    }
    // Asked again every frame until the mode task ends the tree; never once
    // the menu's mode is no longer the current one.
    if (GAME.funcs.getMode() == FMENU_MODE) GAME.funcs.requestMode(mode, 0);
}

const PagedScreenHooks CARD_HOOKS = {showCardTexts, chooseCardOption, endCardScreen, 1, 0, nullptr};

void updateCardScreen(Task* task, Task** children) {
    // The card screen's texts sit one depth nearer than its panels.
    updateScreen(task, children, &CARD_HOOKS, STSTATUS_runCardScreen, true);
}

// The vaskvolve-scene setting.

void showDemoTexts(PagedScreen* ps, int32_t show) {
    PartyScreen* s = party(ps);
    // Options 71 and 72 are the on and off rows, in the order that chooseDemoOption stores them.
    showHelp(ps, show, 73);
    showChoices(ps, show, 70, 71);
    if (!show) return;
    // The option of the stored setting is marked, wherever the cursor goes.
    s->choice = GAME.vaskvolveDemo ? 0 : 1;
    // Needed because choice was set directly; only moveChoice moves the cursor by itself.
    moveCursor(s);
    for (int32_t row = 0; row < 2; row++)
        if (TextWindow* w = window(ps, PARTY_OPTIONS + row)) w->setPalette(w, row == s->choice ? 1 : 0);
}

void chooseDemoOption(PagedScreen* ps) {
    PartyScreen* s = party(ps);
    Task* t = &ps->task;
    const uint16_t pressed = STSTATUS_padPressed();
    moveChoice(s, pressed);  // fresh presses only
    if (STSTATUS_button(pressed, FMENU_CONFIRM)) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        // The row is the inverse of the stored value: row 0 stores 1, row 1 stores 0. Cancel
        // closes without writing, so the old setting stays.
        GAME.vaskvolveDemo = s->choice == 0 ? 1 : 0;
        t->setSubstate(t, PATTERN_CLOSE);
    } else if (STSTATUS_button(pressed, FMENU_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        t->setSubstate(t, PATTERN_CLOSE);
    }
}

const PagedScreenHooks DEMO_HOOKS = {showDemoTexts, chooseDemoOption, nullptr, 1, 0, nullptr};

void runDemoScreen(PartyScreen* s) { STSTATUS_runPattern(&s->screen, s->pages, &DEMO_HOOKS); }

void updateDemoScreen(Task* task, Task** children) { updateScreen(task, children, &DEMO_HOOKS, runDemoScreen, false); }

// The slot count must cover the slots the screen indexes: up to PARTY_CURSOR for both, and
// PARTY_FADER as well for the card screen. Returns null when the task cannot be created.
Task* createScreen(TaskUpdate update, FieldMenuScreen* menu, int32_t slots) {
    PartyScreen* s = (PartyScreen*)createTask(update, (int32_t)sizeof(PartyScreen), slots * (int32_t)sizeof(Task*));
    if (!s) return nullptr;
    s->screen.menu = menu;
    s->screen.layer = MENU_LAYER;
    s->screen.depth = 6;
    return &s->screen.task;
}

}  // namespace

// Handles the three fade substates itself and leaves all others to the pattern. One update creates
// the fader, the next starts it, and the following ones wait for it to leave. The substate is
// written directly here, so these steps do not touch the pick in the task's step.
void STSTATUS_runCardScreen(PartyScreen* s) {
    Task* t = &s->screen.task;
    Task** children = t->children;
    switch (t->substate) {
        case CARD_FADE:
            if (!children[PARTY_FADER]) {
                ScreenFade* fader = menuCreateFader(&STSTATUS_kit);
                children[PARTY_FADER] = fader ? &fader->task : nullptr;
            }
            t->substate++;
            return;
        case CARD_FADE + 1:
            if (ScreenFade* fader = (ScreenFade*)children[PARTY_FADER]) fader->start(fader, 0, 10);
            t->substate++;
            return;
        case CARD_FADE + 2: {
            // Without a fader (no memory for it) there is nothing to wait for.
            Task* fader = children[PARTY_FADER];
            // Setting PATTERN_END gives control back: the next update falls to the default branch,
            // and the pattern carries on from its end phase.
            if (!fader || fader->state == TASK_LEAVING) t->substate = PATTERN_END;
            return;
        }
        default:
            STSTATUS_runPattern(&s->screen, s->pages, &CARD_HOOKS);
            return;
    }
}

Task* STSTATUS_createCardScreen(FieldMenuScreen* menu, int32_t) {
    return createScreen(updateCardScreen, menu, PARTY_CARD_SLOTS);
}

Task* STSTATUS_createDemoScreen(FieldMenuScreen* menu, int32_t) {
    return createScreen(updateDemoScreen, menu, PARTY_DEMO_SLOTS);
}
