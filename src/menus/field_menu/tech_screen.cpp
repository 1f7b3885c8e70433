// The field technique screen: a member picked from the partner pages casts
// one of its field healing techniques on one member or on the whole party,
// paying its MP; the result shows in the help line.
#include "menus/field_menu_party.h"

#include <algorithm>
#include <initializer_list>

#include "engine/file.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "engine/text_boxes.h"
#include "menus/field_menu_items.h"
#include "pc/ext_tables.h"
#include "pc/tech_ext.h"
#include "screen_common.h"

// The list panel's frame for 1 to 5 techniques.
const int32_t STSTATUS_techSprites[FIELD_TECHS_MAX] = {57, 56, 55, 54, 45};

namespace {

enum {
    LIST_DURATION = 8,
    // Keeps the low 13 bits of a skill entry as the technique number: 0x2005 becomes 5.
    SKILL_ID_MASK = 0x1FFF,
    SINGLE_TARGET = 3,
    // Two sets of indexes: the STAT_ values index a partner's stored stats, while TOTAL_WISDOM
    // indexes the totals from computeStats. They cannot be exchanged.
    STAT_HP = 2,
    STAT_MAX_HP = 3,
    STAT_MP = 4,
    TOTAL_WISDOM = 9,  // battle stat 3 among the totals
    FORM_ID_MIN = 3,
    TECH_CURSOR_STEP_TIME = 9,
    MARKER_HELD_ROW = 8,
    CURSOR_HELD_PALETTE = 7,
    ENTRY_MP = 3,
    ENTRY_LIST_TITLE = 9,
    ENTRY_HINT = 21,
    ENTRY_MEMBER_TITLE = 39,
    ENTRY_MEMBER_PROMPT = 40,
    ENTRY_NO_TECHS = 41,
    ENTRY_LIST = 42,
    ENTRY_TARGET = 43,
    ENTRY_FULL = 82,
    ENTRY_HEALED = 83,
    ENTRY_SHORT_MP = 105,
    ENTRY_NO_ONE = 106,
};

TextWindow* win(TechScreen* s, int32_t slot) { return (TextWindow*)s->base.task.children[slot]; }
Cursor* listCursor(TechScreen* s) { return (Cursor*)s->base.task.children[TW_CURSOR]; }
// The clamp keeps the index within the three rows, whatever the member holds.
const TechRow& casterRow(const TechScreen* s) { return s->rows[std::clamp(s->member, 0, 2)]; }

void showPage(TechScreen* s, int32_t page, int32_t show) { STSTATUS_showPage(&s->base, s->pages, page, show); }
// A plain write: `step`, the substate a message returns to, must outlive it.
void go(TechScreen* s, int32_t substate) { s->base.task.substate = substate; }
void say(TechScreen* s, int32_t slot, int32_t entry) { STSTATUS_setText(win(s, slot), STSTATUS_menuText(), entry); }

// The technique under the cursor, whatever the MP.
int32_t techUnderCursor(const TechScreen* s) {
    const TechRow& row = casterRow(s);
    // Technique numbers start at 1, so 0 can mean none, here for a cursor outside the list. That
    // is why lookups elsewhere pass tech - 1.
    return s->cursor >= 0 && s->cursor < row.techCount ? row.techs[s->cursor] : 0;
}

void showTechList(TechScreen* s, int32_t show) {
    const TechRow& row = casterRow(s);
    const uint8_t* names = FILE_CACHE.load(TECH_NAME_TEXT_BASE + LANGUAGE);
    if (show)
        say(s, TW_LIST_TITLE, ENTRY_LIST_TITLE);
    else
        STSTATUS_hide(win(s, TW_LIST_TITLE));
    // The loop runs over every window and not just the listed techniques, so a short list also
    // hides names left by a longer one.
    for (int32_t i = 0; i < FIELD_TECHS_MAX; i++) {
        if (show && i < row.techCount)
            STSTATUS_setText(win(s, TW_TECHS + i), names, row.techs[i]);
        else
            STSTATUS_hide(win(s, TW_TECHS + i));
    }
}

// Shows the technique's help text and MP cost, or hides all three windows. Messages share TW_HELP
// with the help text, so a caller hides this first and writes its message afterwards; the other
// way round the message would vanish.
void showChosenTech(TechScreen* s, int32_t show) {
    const int32_t tech = techUnderCursor(s);
    if (!show || tech == 0) {
        for (int32_t slot : {TW_HELP, TW_MP_LABEL, TW_MP}) STSTATUS_hide(win(s, slot));
        return;
    }
    STSTATUS_setText(win(s, TW_HELP), FILE_CACHE.load(TECH_INFO_TEXT_BASE + LANGUAGE), tech);
    say(s, TW_MP_LABEL, ENTRY_MP);
    STSTATUS_setNumber(win(s, TW_MP), pcTechRef(tech - 1)->mp);
}

// The list cursor stands still in palette 7 while a choice or message holds
// the technique, and moves in palette 0 while techniques are picked.
void holdCursor(TechScreen* s, int32_t held) {
    if (Cursor* c = listCursor(s)) {
        c->setPalette(c, held ? CURSOR_HELD_PALETTE : 0);
        c->setStill(c, held);
    }
}

// Opening (0-6): the title panel with the first page, the bottom bar with
// the last.
void runOpening(TechScreen* s) {
    PagedScreen* b = &s->base;
    PanelAnim* P = b->pageFades;
    PanelAnim* F0 = &b->fades[0];
    PanelAnim* F1 = &b->fades[1];
    auto firstShown = [&](int32_t next) {
        showPage(s, 0, 1);
        say(s, TW_TITLE, ENTRY_MEMBER_TITLE);
        go(s, next);
    };
    switch (b->task.substate) {
        case 0:
            startFade(&P[0], 1);
            startFade(F0, 1);
            if (b->count <= 1) startFade(F1, 1);
            // The count picks the route: 2 and 3 go to the substate of the same number, and the
            // rest open the first page with both panels in substate 1.
            go(s, b->count == 2 || b->count == 3 ? b->count : 1);
            return;
        case 1:
            if (STSTATUS_advance({&P[0], F0, F1})) firstShown(10);
            return;
        case 2:
        case 3:
            // STSTATUS_advance moves the listed fades together, and the step goes on once it
            // reports them done.
            if (!STSTATUS_advance({&P[0], F0})) return;
            startFade(&P[1], 1);
            // With two members the second page is the last, so the bottom bar starts with it and
            // leads to 4. With three it waits for the third page in substate 5.
            if (b->task.substate == 2) startFade(F1, 1);
            firstShown(b->task.substate == 2 ? 4 : 5);
            return;
        case 4:
            if (!STSTATUS_advance({&P[1], F1})) return;
            showPage(s, 1, 1);
            go(s, 10);
            return;
        case 5:
            if (!STSTATUS_advance({&P[1]})) return;
            startFade(&P[2], 1);
            startFade(F1, 1);
            showPage(s, 1, 1);
            go(s, 6);
            return;
        case 6:
            if (!STSTATUS_advance({&P[2], F1})) return;
            showPage(s, 2, 1);
            go(s, 10);
            return;
        default:
            return;
    }
}

// Closing (50-56): the last page with the bottom bar, the first with the
// title panel; the screen ends itself.
void runClosing(TechScreen* s) {
    PagedScreen* b = &s->base;
    Task* t = &b->task;
    PanelAnim* P = b->pageFades;
    PanelAnim* F0 = &b->fades[0];
    PanelAnim* F1 = &b->fades[1];
    // Folds the first page with the title panel. Both routes that end here wait in the same code,
    // under 54 or 56.
    auto foldFirst = [&](int32_t next) {
        startFade(&P[0], 0);
        startFade(F0, 0);
        showPage(s, 0, 0);
        STSTATUS_hide(win(s, TW_TITLE));
        go(s, next);
    };
    switch (t->substate) {
        case 50: {
            // An empty party gives -1, which the clamp turns into page 0, so closing still has a
            // page to fold.
            const int32_t last = std::clamp(b->count - 1, 0, 2);
            s->memberShown = 0;
            STSTATUS_hide(win(s, TW_HELP2));
            showChosenTech(s, 0);
            startFade(&P[last], 0);
            startFade(F1, 0);
            showPage(s, last, 0);
            // With a single page there is no later step to fold the title panel, so it goes at
            // once. Otherwise foldFirst does it after the pages below.
            if (last == 0) {
                startFade(F0, 0);
                STSTATUS_hide(win(s, TW_TITLE));
            }
            // One member leads to 51, two to 52 and three to 53.
            go(s, 51 + last);
            return;
        }
        case 51:
            if (STSTATUS_advance({&P[0], F0, F1})) t->setState(t, TASK_DESTROY);
            return;
        case 52:
            if (STSTATUS_advance({&P[1], F1})) foldFirst(54);
            return;
        case 53:
            if (!STSTATUS_advance({&P[2], F1})) return;
            startFade(&P[1], 0);
            showPage(s, 1, 0);
            go(s, 55);
            return;
        case 55:
            if (STSTATUS_advance({&P[1]})) foldFirst(56);
            return;
        case 54:
        case 56:
            if (STSTATUS_advance({&P[0], F0})) t->setState(t, TASK_DESTROY);
            return;
        default:
            return;
    }
}

// Moves a page cursor within the party: 1 when it moved (and sounded).
int32_t movePage(TechScreen* s, int32_t* page) {
    // The page stops at either end instead of wrapping. With an empty party the max holds the
    // upper limit at 0, since std::clamp needs its low limit not to exceed the high one.
    const int32_t was = *page;
    *page = std::clamp(*page + padStep(), 0, std::max(s->base.count - 1, 0));
    if (*page == was) return 0;
    SOUND.playSound(MENU_SOUND_MOVE);
    return 1;
}

// Handles the list: a move takes the whole frame, confirm leads to the message, the target choice
// or the cast itself, and cancel folds the list. A technique for one member still needs a target;
// any other kind is cast on the party straight away.
void chooseTech(TechScreen* s) {
    const TechRow& row = casterRow(s);
    const int32_t was = s->cursor;
    s->cursor = std::clamp(s->cursor + padStep(), 0, std::max(row.techCount - 1, 0));
    if (s->cursor != was) {
        // The cursor follows the names at 14 units a row, so index 2 stands at 65 + 28 = 93.
        if (Cursor* c = listCursor(s)) c->setPos(c, 166, 65 + 14 * s->cursor);
        showChosenTech(s, 1);
        SOUND.playSound(MENU_SOUND_CURSOR);
        return;
    }
    if (STSTATUS_pressed(BUTTON_CONFIRM)) {
        // The list always holds something in this substate, so 0 here means that the caster has
        // too little MP.
        const int32_t tech = STSTATUS_getChosenTech(s);
        if (tech == 0) {
            SOUND.playSound(MENU_SOUND_ANSWER);
            holdCursor(s, 1);
            // Hidden first, because the message goes into the same help window.
            showChosenTech(s, 0);
            say(s, TW_HELP, ENTRY_SHORT_MP);
            s->blink = 1;
            go(s, 35);
        } else if (pcTechRef(tech - 1)->kind == SINGLE_TARGET) {
            SOUND.playSound(MENU_SOUND_ANSWER);
            s->targetShown = 1;
            holdCursor(s, 1);
            say(s, TW_TITLE, ENTRY_TARGET);
            go(s, 32);
        } else {
            holdCursor(s, 1);
            showChosenTech(s, 0);
            // Remembers the substate the result message returns to. It survives because go writes
            // the substate directly and leaves step alone.
            s->base.task.step = 31;
            STSTATUS_useTech(s, s->base.task.children, MENU_SOUND_ANSWER);
            s->blink = 1;
            go(s, 36);
        }
    } else if (STSTATUS_pressed(BUTTON_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        // Only the list folds here. Substate 40 waits for it before the member choice returns, and
        // the pages stay up throughout.
        startFade(&s->base.fade, 0);
        showTechList(s, 0);
        showChosenTech(s, 0);
        if (Cursor* c = listCursor(s)) c->setVisible(c, 0);
        say(s, TW_TITLE, ENTRY_MEMBER_TITLE);
        go(s, 40);
    }
}

void chooseTarget(TechScreen* s) {
    // Moving the target uses up the frame, so confirm acts on a target that was already marked.
    if (movePage(s, &s->target)) return;
    if (STSTATUS_pressed(BUTTON_CONFIRM)) {
        // Clears the help line before either outcome writes its message there.
        showChosenTech(s, 0);
        // The MP is checked again because casting returns to this choice: with 10 MP and a cost of
        // 6, the second confirm finds 4 and is refused.
        if (STSTATUS_getChosenTech(s) != 0) {
            s->targetShown = 0;
            // Sends the result message back to the target choice, so the technique can be cast
            // again without picking it anew.
            s->base.task.step = 32;
            STSTATUS_useTech(s, s->base.task.children, MENU_SOUND_CONFIRM);
            go(s, 36);
        } else {
            SOUND.playSound(MENU_SOUND_CONFIRM);
            s->memberShown = 0;
            s->targetShown = 0;
            say(s, TW_HELP, ENTRY_SHORT_MP);
            go(s, 35);
        }
        s->blink = 1;
    } else if (STSTATUS_pressed(BUTTON_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        s->targetShown = 0;
        // The list takes input again from here, so its cursor is released and the title goes back
        // to the list's.
        holdCursor(s, 0);
        say(s, TW_TITLE, ENTRY_LIST);
        go(s, 31);
    }
}

// Runs one substate a frame. Up to 6 the opening runs, 10 and 11 pick the caster, 15 to 17 handle
// a caster without techniques, and 30 opens the list. From there 31 picks a technique, 32 a
// target, 35 and 36 hold messages until confirm, 40 folds the list back to 10, and 50 upward
// closes the screen.
void runTechScreen(TechScreen* s) {
    PagedScreen* b = &s->base;
    Task* t = &b->task;
    // Read once, so the tests below still see the substate this frame began with after go has
    // changed it.
    const int32_t sub = t->substate;
    if (sub <= 6) {
        runOpening(s);
        return;
    }
    if (sub >= 50) {
        runClosing(s);
        return;
    }
    switch (sub) {
        case 10:
            s->memberShown = 1;
            say(s, TW_HELP, ENTRY_MEMBER_PROMPT);
            say(s, TW_HELP2, ENTRY_HINT);
            go(s, 11);
            return;
        case 11:
            if (movePage(s, &s->member)) return;
            if (STSTATUS_pressed(BUTTON_CONFIRM)) {
                SOUND.playSound(MENU_SOUND_CONFIRM);
                go(s, 15);
            } else if (STSTATUS_pressed(BUTTON_CANCEL)) {
                SOUND.playSound(MENU_SOUND_CANCEL);
                go(s, 50);
            }
            return;
        case 15:
            // The list opens only for a caster with at least one technique; the list frame is
            // looked up by count less one and has no entry for 0.
            if (casterRow(s).techCount > 0) {
                b->fade.duration = LIST_DURATION;
                startFade(&b->fade, 1);
                say(s, TW_TITLE, ENTRY_LIST);
                STSTATUS_hide(win(s, TW_HELP));
                STSTATUS_hide(win(s, TW_HELP2));
                go(s, 30);
            } else {
                go(s, 16);
            }
            return;
        case 16:
            s->memberShown = 0;
            say(s, TW_HELP, ENTRY_NO_TECHS);
            STSTATUS_hide(win(s, TW_HELP2));
            s->blink = 1;
            go(s, 17);
            return;
        case 17:
            // The message stays until confirm, then the prompt, the marker and the still bar are
            // restored by hand, because 11 does not set them up as 10 does.
            if (!STSTATUS_pressed(BUTTON_CONFIRM)) return;
            SOUND.playSound(MENU_SOUND_CONFIRM);
            s->memberShown = 1;
            say(s, TW_HELP, ENTRY_MEMBER_PROMPT);
            say(s, TW_HELP2, ENTRY_HINT);
            s->blink = 0;
            go(s, 11);
            return;
        case 30:
            if (!STSTATUS_advance({&b->fade})) return;
            // The cursor restarts at the top for each opening, since another caster's list may be
            // shorter than the last position.
            s->cursor = 0;
            showTechList(s, 1);
            showChosenTech(s, 1);
            if (Cursor* c = listCursor(s)) {
                c->setPos(c, 166, 65);
                c->setVisible(c, 1);
            }
            go(s, 31);
            return;
        case 31:
            chooseTech(s);
            return;
        case 32:
            chooseTarget(s);
            return;
        case 35:
        case 36:
            if (!STSTATUS_pressed(BUTTON_CONFIRM)) return;
            SOUND.playSound(MENU_SOUND_CONFIRM);
            showChosenTech(s, 1);
            s->blink = 0;
            // Step 32 marks a cast on a single target, so its marker comes back for another cast.
            // A shortage of MP or a cast on the whole party returns to the list and frees its
            // cursor.
            if (sub == 36 && t->step == 32) {
                s->targetShown = 1;
                go(s, 32);
            } else {
                holdCursor(s, 0);
                go(s, 31);
            }
            return;
        case 40:
            // The full setSubstate will do here: no message is waiting, so the step it clears is
            // no longer needed.
            if (STSTATUS_advance({&b->fade})) t->setSubstate(t, 10);
            return;
        default:
            return;
    }
}

void drawTechScreen(TechScreen* s) {
    SpriteDrawer* bound = SPRITE_DRAWER;
    PagedScreen* b = &s->base;
    STSTATUS_drawPages(b);
    STSTATUS_drawTitlePanel(b);
    STSTATUS_drawMessageBar(b, s->blink, &s->blinkFrame, &s->blinkTime);
    STSTATUS_stepTimed(&s->cursorFrame, &s->cursorTime, TECH_CURSOR_STEP_TIME, 7);
    if (s->targetShown) STSTATUS_drawPageMarker(b, s->target, s->cursorFrame);
    // The member's marker moves while the caster is being picked and stands still in row 8 from
    // substate 30 on, leaving the movement to the list or the target.
    if (s->memberShown) STSTATUS_drawPageMarker(b, s->member, b->task.substate < 30 ? s->cursorFrame : MARKER_HELD_ROW);
    SpriteDrawer* d = STSTATUS_drawer(b->layer, b->depth);
    const int32_t techs = casterRow(s).techCount;
    // The check on the count also guards the lookup below: five techniques read index 4, which is
    // frame 45, while 0 would read before the array.
    if (techs > 0 && STSTATUS_scalePanel(b->fade.level, 320, 99, true, false)) {
        d->setTexture(640, 256);
        d->draw(STSTATUS_sheet(FMENU_SHEET_FILE), STSTATUS_techSprites[techs - 1], 148, 47);
    }
    // Restores the drawer found on entry, since the drawing above binds its own.
    if (bound && bound != d) bound->bind(bound);
}

void createTechWindows(TechScreen* s, Task** children) {
    const int16_t layer = (int16_t)s->base.layer;
    auto make = [&](int32_t slot, int16_t x, int16_t y) {
        TextWindow* w = createTextWindow(layer, 1, x, y);
        // Windows start invisible and appear when a substate gives them text. A failed window
        // leaves a null child slot.
        if (w) w->setVisible(w, 0);
        children[slot] = w ? &w->task : nullptr;
        return w;
    };
    make(TW_TITLE, STSTATUS_layout[11].x, STSTATUS_layout[11].y);
    STSTATUS_createPages(&s->base, children + TW_PAGES, s->pages);
    if (TextWindow* help = make(TW_HELP, STSTATUS_layout[12].x, STSTATUS_layout[12].y)) help->setLines(help, 2);
    make(TW_HELP2, 20, 212);
    make(TW_MP_LABEL, STSTATUS_layout[13].x, STSTATUS_layout[13].y);
    make(TW_MP, STSTATUS_layout[14].x, STSTATUS_layout[14].y);
    make(TW_LIST_TITLE, 156, 49);
    for (int32_t i = 0; i < FIELD_TECHS_MAX; i++) make(TW_TECHS + i, 177, (int16_t)(65 + 14 * i));
    // One depth unit away from the screen's own, at the height of the first row while the cursor
    // is 0.
    Cursor* c = createCursor(layer, s->base.depth - 1, 166, (int16_t)(65 + 14 * s->cursor));
    if (c) c->setVisible(c, 0);
    children[TW_CURSOR] = c ? &c->task : nullptr;
}

}  // namespace

Task* STSTATUS_createTechScreen(FieldMenuScreen* menu, int32_t) {
    return STSTATUS_createScreen(STSTATUS_updateTechScreen, sizeof(TechScreen), TW_COUNT, menu, TECH_SCREEN_DEPTH);
}

void STSTATUS_updateTechScreen(Task* task, Task** children) {
    TechScreen* s = (TechScreen*)task;
    PagedScreen* b = &s->base;
    switch (task->state) {
        case TASK_FIRST:
            task->nextState(task);
            b->count = STSTATUS_countMembers();
            for (int32_t m = 0; m < b->count; m++) {
                b->pageFades[m].duration = 10;
                startFade(&b->pageFades[m], 1);
            }
            for (PanelAnim* f : {&b->fades[0], &b->fades[1]}) {
                f->duration = 10;
                startFade(f, 1);
            }
            // The lists are built once, when the screen opens, and hold for its whole life;
            // casting changes MP and HP but not these rows.
            for (int32_t m = 0; m < b->count && m < 3; m++) s->rows[m].techCount = STSTATUS_listFieldTechs(s, m);
            createTechWindows(s, children);
            return;
        case TASK_RUNNING:
            runTechScreen(s);
            drawTechScreen(s);
            return;
        default:
            return;
    }
}

// Gathers the field healing techniques from the partner's form slots into the member's row and
// returns how many there are, which the caller stores as techCount. An empty place in the party
// gives 0.
int32_t STSTATUS_listFieldTechs(TechScreen* s, int32_t member) {
    if (member < 0 || member > 2) return 0;
    TechRow& row = s->rows[member];
    const int32_t partner = GAME.funcs.getPartyMember(member);
    int32_t count = 0;
    if (partner >= 0) {
        int32_t slots[4] = {-1, -1, -1, -1};
        GAME.funcs.getPartnerSlots(partner, slots);
        for (int32_t k = 0; k < 4; k++) row.slots[k] = (int16_t)slots[k];
        // Four slots are recorded but only the first three are searched, and the search ends early
        // once the row is full.
        for (int32_t k = 0; k < 3 && count < FIELD_TECHS_MAX; k++) {
            if (row.slots[k] < FORM_ID_MIN) continue;
            GAME.funcs.getPartnerEntry(partner, row.slots[k], &row.entries[k]);
            for (int16_t skill : row.entries[k].skills) {
                const int16_t tech = (int16_t)(skill & SKILL_ID_MASK);
                if (!pcTechIsFieldHeal(tech)) continue;
                // A technique that two forms share is listed once, in the place where it was first
                // found.
                if (std::find(row.techs, row.techs + FIELD_TECHS_MAX, tech) != row.techs + FIELD_TECHS_MAX) continue;
                row.techs[count++] = tech;
                // The break leaves the skills of this form; the test in the outer loop then stops
                // the remaining slots.
                if (count == FIELD_TECHS_MAX) break;
            }
        }
    }
    pcFieldTechsListed(member, count, row.techs);
    return count;
}

// The technique under the cursor if the caster can pay for it, otherwise 0. It changes nothing, so
// it can be asked before the player has committed to a cast.
int32_t STSTATUS_getChosenTech(TechScreen* s) {
    const int32_t tech = techUnderCursor(s);
    const int32_t partner = GAME.funcs.getPartyMember(s->member);
    if (tech == 0 || partner < 0) return 0;
    // Having exactly the cost is enough: 6 MP pays for 6, while 5 gives 0.
    return GAME.funcs.getPartnerStats(partner)->stats[STAT_MP] < pcTechRef(tech - 1)->mp ? 0 : tech;
}

int32_t STSTATUS_getTechHealing(int32_t partner, int32_t tech) {
    PartnerTotals totals = {};
    GAME.funcs.computeStats(partner, &totals);
    const int32_t p = pcTechRef(tech - 1)->effectPower;
    // The wisdom part is multiplied before the division, so less is lost to rounding: power 10 and
    // wisdom 100 give 640 + 1000 / 8 = 765. The fraction is dropped.
    return 64 * p + totals.stats[TOTAL_WISDOM] * p / 8;
}

int32_t STSTATUS_healedHp(int32_t hp, int32_t maxHp, int32_t amount) {
    const int32_t sum = hp + amount;  // 32 bits: a 16-bit sum would wrap
    // Healing stops at the maximum: 900 of 1000 HP and an amount of 765 give 1000.
    return sum > maxHp ? maxHp : sum;
}

// Casts the technique, writes the result into the help window and returns 1 if it healed, else 0.
// Someone must be below full HP before anything is paid or changed. The caller hides the
// technique's help first and sets step to the substate the message returns to.
int32_t STSTATUS_useTech(TechScreen* s, Task** windows, int32_t failSound) {
    const int32_t tech = techUnderCursor(s);
    const int32_t caster = GAME.funcs.getPartyMember(s->member);
    TextWindow* help = (TextWindow*)windows[TW_HELP];
    const uint8_t* text = STSTATUS_menuText();
    const TechData* row = tech ? pcTechRef(tech - 1) : nullptr;
    // allFull starts at 1 and is lowered by a member who is still hurt after healing. It is read
    // only when healed is set.
    int32_t healed = 0, allFull = 1, amount = 0;
    if (row && caster >= 0) {
        amount = STSTATUS_getTechHealing(caster, tech);
        int16_t* casterStats = GAME.funcs.getPartnerStats(caster)->stats;
        // The cost is taken from the caster's stored MP and stops at 0, so the 16-bit field does
        // not go negative.
        auto pay = [&] { casterStats[STAT_MP] = (int16_t)std::max(0, casterStats[STAT_MP] - (int32_t)row->mp); };
        if (row->kind == SINGLE_TARGET) {
            const int32_t target = GAME.funcs.getPartyMember(s->target);
            int16_t* t = target >= 0 ? GAME.funcs.getPartnerStats(target)->stats : nullptr;
            // A target at full HP leaves healed at 0, so the cast costs nothing. HP 0 counts as
            // hurt like any other value below the maximum.
            if (t && t[STAT_HP] < t[STAT_MAX_HP]) {
                pay();
                t[STAT_HP] = (int16_t)STSTATUS_healedHp(t[STAT_HP], t[STAT_MAX_HP], amount);
                healed = 1;
                allFull = t[STAT_HP] >= t[STAT_MAX_HP];
            }
        } else {
            int16_t* members[3] = {};
            // The first pass only looks for someone hurt. Paying has to wait for that answer, and
            // it happens once however many members are healed.
            for (int32_t i = 0; i < s->base.count && i < 3; i++) {
                const int32_t p = GAME.funcs.getPartyMember(i);
                members[i] = p >= 0 ? GAME.funcs.getPartnerStats(p)->stats : nullptr;
                if (members[i] && members[i][STAT_HP] < members[i][STAT_MAX_HP]) healed = 1;
            }
            if (healed) pay();
            for (int16_t* m : members) {
                if (!m) continue;
                if (m[STAT_HP] < m[STAT_MAX_HP])
                    m[STAT_HP] = (int16_t)STSTATUS_healedHp(m[STAT_HP], m[STAT_MAX_HP], amount);
                // Members already full count too. With an amount of 200, members at 100 and 480 of
                // 500 end at 300 and 500, so allFull becomes 0.
                allFull &= m[STAT_HP] >= m[STAT_MAX_HP];
            }
        }
    }
    if (!healed) {
        // The caller picks this sound because the screens it casts from answer confirm
        // differently; a cast that heals plays its own sound instead.
        SOUND.playSound(failSound);
        STSTATUS_setText(help, text, ENTRY_NO_ONE);
        return 0;
    }
    if (allFull) {
        STSTATUS_setText(help, text, ENTRY_FULL);
    } else {
        STSTATUS_setText(help, text, ENTRY_HEALED);
        // The number is the computed amount, not what a member gained: the one who rose from 480
        // to 500 is still covered by the 200 shown.
        if (help) help->setNumber(help, 1, amount);
    }
    // The pages are written again so their text takes up the new HP and the caster's new MP.
    for (int32_t m = 0; m < s->base.count && m < 3; m++) showPage(s, m, 1);
    SOUND.playSound(ITEM_SOUND_USED);
    return 1;
}
