// The status screen: the player picks a party member on the partner pages,
// then sees its form slots (the battle form marked), equipment, experience
// and values, and opens the vaskvolve or the equipment panel from there. The
// values box also previews what a candidate item would change.
#include "menus/field_menu.h"

#include <cstring>

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/items.h"
#include "engine/pad.h"
#include "engine/party.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "engine/text_boxes.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "pc/text_fit.h"
#include "pc/partner_art.h"
#include "screen_common.h"

// Shows a chosen member's forms, equipment, experience and values, and opens a panel from there.
// updateStatusScreen sets up on its first call, then runs one step and draws on each call while
// the task is running. The substate leads from the shared page pattern to the member choice, the
// status choice and the panel, and back. When the pages close, the picked flag tells
// endStatusPages whether to go on to the status choice or end the screen. In the status choice,
// text appears once its box is open and goes as the box starts to fold; panelFades carries the
// levels from the steps to the drawing.
const int32_t STSTATUS_pageStats4[5] = {0, 2, 3, 4, 5};
// Maps a values box to its index in the computed totals: box 0 shows stat 6 and box 12 shows stat
// 18.
const int32_t STSTATUS_equipStats[13] = {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
// Menu text entries that stand in for an empty equipment slot; the last two slots share entry 68.
const int32_t STSTATUS_equipStrings[6] = {65, 66, 67, 77, 68, 68};

namespace {

enum {
    CHOICE_X = 152,
    CHOICE_Y = 19,
    // These bases are file numbers to which LANGUAGE is added, so the files of one kind must lie
    // next to each other in language order.
    ITEM_TEXT_BASE = 106,
    CREATURE_TEXT_BASE = 78,
    HIGHLIGHT_FRAMES = 8,
    HIGHLIGHT_TIME = 8,
    LOWERED_MARK = 6,
};

// The values boxes whose stats lose the three lowered amounts.
const int32_t LOWERED_VALUES[3] = {0, 1, 4};

// Shared by box and drawStatusScreen, which sets it up again on each draw. Its texture and scale
// carry over from one draw to the next, so the order of those calls matters.
SpriteDrawer gDrawer;

Task** windows(StatsScreen* s) { return s->screen.task.children; }
// The member is a place in the party; the functions that read a partner's data want the partner
// number this returns.
int32_t partnerOf(StatsScreen* s) { return GAME.funcs.getPartyMember(s->member); }

void showTitle(PagedScreen* ps, int32_t show) {
    Task* title = ps->task.children[STATS_TITLE];
    if (show)
        STSTATUS_setText(title, STSTATUS_menuText(), 39);
    else
        STSTATUS_hide(title);
}

void showHelp(PagedScreen* ps, int32_t show) {
    Task** w = ps->task.children;
    if (!show) {
        STSTATUS_hide(w[STATS_HELP]);
        STSTATUS_hide(w[STATS_HELP2]);
        return;
    }
    STSTATUS_setText(w[STATS_HELP], STSTATUS_menuText(), 48);
    STSTATUS_setText(w[STATS_HELP2], STSTATUS_menuText(), 21);
}

// Declared ahead because the hook table below needs its address, while the body reads the picked
// flag set by the member choice.
void endStatusPages(PagedScreen* ps);

const PagedScreenHooks HOOKS = {showHelp, nullptr, endStatusPages, 0, 1, showTitle};

void showChosenPage(StatsScreen* s, int32_t member, int32_t show) {
    // The chosen member always shows in the top page's windows.
    PartnerPage pages[3] = {};
    // Places outside 0 to 2 are turned away before they can index the local array. For member 2,
    // pages[2] then holds the top page's windows, so STSTATUS_showPage fills those with the third
    // member's data.
    if (member < 0 || member > 2) return;
    pages[member] = s->pages[0];
    STSTATUS_showPage(&s->screen, pages, member, show);
}

void showChoices(StatsScreen* s, int32_t show) {
    // The two options use neighbouring menu entries, 45 and 46, in the same order as the values 0
    // and 1 of option.
    for (int32_t i = 0; i < 2; i++) {
        Task* w = windows(s)[STATS_OPTIONS + i];
        if (show)
            STSTATUS_setText(w, STSTATUS_menuText(), 45 + i);
        else
            STSTATUS_hide(w);
    }
}

void showPartnerSlots(StatsScreen* s, int32_t show) {
    Task** w = windows(s);
    if (!show) {
        STSTATUS_hide(w[STATS_SLOT_TITLE]);
        for (int32_t i = 0; i < 3; i++) STSTATUS_hide(w[STATS_SLOTS + i]);
        return;
    }
    const int32_t p = partnerOf(s);
    // Slots start at -1, so one that getPartnerSlots does not fill counts as empty below.
    int32_t ids[3] = {-1, -1, -1};
    GAME.funcs.getPartnerSlots(p, ids);
    STSTATUS_setText(w[STATS_SLOT_TITLE], STSTATUS_menuText(), 52);
    // A partner outside the table has no battle form to look up and gets 0 in its place.
    const int32_t battleForm = p >= 0 && p < pcPartnerCount() ? pcPartners[p].battleVaskvolve : 0;
    for (int32_t i = 0; i < 3; i++) {
        // An id below FORM_ID_FIRST is not looked up at all. Such a slot, or one without a row,
        // has its window hidden, so the name of the member shown before does not linger.
        const VaskrelData* row = ids[i] >= FORM_ID_FIRST ? GET_VASKREL(ids[i]) : nullptr;
        if (!row) {
            STSTATUS_hide(w[STATS_SLOTS + i]);
            continue;
        }
        STSTATUS_setText(w[STATS_SLOTS + i], STSTATUS_creatureText(), pcVaskrelNameId(row));
        // Both palettes are written because the windows are reused: a slot marked for one member
        // must lose the mark for the next.
        setPalette(w[STATS_SLOTS + i], ids[i] == battleForm ? 1 : 0);
    }
}

void showPartnerEquipment(StatsScreen* s, int32_t show) {
    Task** w = windows(s);
    if (!show) {
        STSTATUS_hide(w[STATS_EQUIP_TITLE]);
        for (int32_t i = 0; i < 6; i++) STSTATUS_hide(w[STATS_EQUIP + i]);
        return;
    }
    const PartnerStats* stats = GAME.funcs.getPartnerStats(partnerOf(s));
    STSTATUS_setText(w[STATS_EQUIP_TITLE], STSTATUS_menuText(), 32);
    for (int32_t i = 0; i < 6; i++) {
        // Item numbers start at 1; 0 or less means an empty slot, which shows its placeholder from
        // the menu text.
        const int32_t item = stats->equip[i];
        if (item > 0)
            STSTATUS_setText(w[STATS_EQUIP + i], STSTATUS_itemText(), item);
        else
            STSTATUS_setText(w[STATS_EQUIP + i], STSTATUS_menuText(), STSTATUS_equipStrings[i]);
    }
}

void showExp(StatsScreen* s, int32_t show) {
    Task** w = windows(s);
    if (!show) {
        STSTATUS_hide(w[STATS_EXP]);
        STSTATUS_hide(w[STATS_EXP_LABEL]);
        return;
    }
    STSTATUS_setNumber(w[STATS_EXP], GAME.funcs.getPartnerStats(partnerOf(s))->exp);
    STSTATUS_setText(w[STATS_EXP_LABEL], STSTATUS_menuText(), 53);
}

Cursor* choiceCursor(StatsScreen* s) { return (Cursor*)windows(s)[STATS_CURSOR]; }

void placeCursor(StatsScreen* s, int32_t visible) {
    if (Cursor* c = choiceCursor(s)) {
        // Option 0 puts the cursor at y 19 and option 1 at 19 + 14 = 33, the same rows
        // createWindows gives the option texts.
        c->setPos(c, CHOICE_X, CHOICE_Y + ROW_STEP * s->option);
        c->setVisible(c, visible);
    }
}

void createWindows(StatsScreen* s, Task** children) {
    const int16_t layer = (int16_t)s->screen.layer;
    // Stores the window's task in its child slot, or null if the window could not be made, and
    // returns the window so that a caller can adjust it after a null check.
    auto make = [&](int32_t slot, int16_t style, int16_t x, int16_t y) {
        TextWindow* w = pcFitWin_fmenu_status(layer, style, x, y);
        children[slot] = w ? &w->task : nullptr;
        return w;
    };
    make(STATS_TITLE, 1, STSTATUS_layout[11].x, STSTATUS_layout[11].y);
    STSTATUS_createPages(&s->screen, children + STATS_PAGES, s->pages);
    if (TextWindow* help = make(STATS_HELP, 1, STSTATUS_layout[12].x, STSTATUS_layout[12].y)) help->setLines(help, 2);
    make(STATS_HELP2, 1, 20, 212);
    for (int16_t i = 0; i < 2; i++) make(STATS_OPTIONS + i, 1, 172, (int16_t)(19 + ROW_STEP * i));
    Cursor* c = createCursor(layer, s->screen.depth - 1, CHOICE_X, (int16_t)(CHOICE_Y + ROW_STEP * s->option));
    if (c) c->setVisible(c, 0);
    children[STATS_CURSOR] = c ? &c->task : nullptr;
    make(STATS_EXP, 3, 66, 69);
    make(STATS_EXP_LABEL, 3, 70, 69);
    make(STATS_SLOT_TITLE, 1, 167, 55);
    for (int16_t i = 0; i < 3; i++) make(STATS_SLOTS + i, 1, 178, (int16_t)(71 + ROW_STEP * i));
    make(STATS_EQUIP_TITLE, 1, 167, 121);
    for (int16_t i = 0; i < 6; i++) make(STATS_EQUIP + i, 1, 192, (int16_t)(137 + ROW_STEP * i));
    // Two columns: values 0 to 5 stand at x 50 and the other seven at x 91, each starting again at
    // y 91. Value 12 is row 6 of the second column, at 91 + 14 * 6 = 175.
    for (int16_t i = 0; i < 13; i++)
        make(STATS_VALUES + i, 1, i < 6 ? 50 : 91, (int16_t)(91 + ROW_STEP * (i < 6 ? i : i - 6)));
    if (TextWindow* w = make(STATS_TP_LABEL, 1, 16, 203)) w->setDepth(w, s->screen.depth - 1);
    if (TextWindow* w = make(STATS_TP, 1, 45, 203)) w->setDepth(w, s->screen.depth - 1);
}

// The first frame: pages, title and bottom bar armed as the pattern does;
// the status boxes wait for their turn.
void firstFrame(StatsScreen* s, Task** children) {
    PagedScreen* ps = &s->screen;
    ps->task.nextState(&ps->task);
    ps->count = STSTATUS_countMembers();
    for (int32_t m = 0; m < ps->count; m++) {
        ps->pageFades[m].duration = 10;
        STSTATUS_data.funcs.startFade(&ps->pageFades[m], 1);
    }
    for (PanelAnim& f : ps->fades) {
        f.duration = 10;
        STSTATUS_data.funcs.startFade(&f, 1);
    }
    // These fades only get their duration here. runStatusChoice starts each one when its box is
    // due, and an unopened box must keep level 0 for the checks there.
    for (PanelAnim& f : s->panelFades) f.duration = 10;
    ps->fade.duration = 8;
    createWindows(s, children);
}

// Moves the member up or down without wrapping and sends both answers through the closing of the
// pages. A frame in which the member moved ignores confirm and cancel, so a press cannot act on a
// member the player has only just reached.
void chooseStatusMember(StatsScreen* s) {
    Task* t = &s->screen.task;
    const int32_t old = s->member;
    if (STSTATUS_button(STSTATUS_padMoved(), FMENU_UP)) {
        if (s->member > 0) s->member--;
    } else if (STSTATUS_button(STSTATUS_padMoved(), FMENU_DOWN)) {
        if (s->member < s->screen.count - 1) s->member++;
    }
    if (s->member != old) {
        SOUND.playSound(MENU_SOUND_MOVE);
        return;
    }
    if (STSTATUS_button(STSTATUS_padPressed(), FMENU_CONFIRM)) {
        SOUND.playSound(MENU_SOUND_CONFIRM);
        s->cursorShown = 0;
        s->option = 0;
        t->setSubstate(t, PATTERN_CLOSE);
        // Written after setSubstate, because changing the substate that way clears the step.
        t->step = 1;
        // Picked outlives the closing pages and is read by endStatusPages: 1 leads to the status
        // choice, 0 ends the screen.
        s->picked = 1;
    } else if (STSTATUS_button(STSTATUS_padPressed(), FMENU_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        s->cursorShown = 0;
        t->setSubstate(t, PATTERN_CLOSE);
        s->picked = 0;
    }
}

void endStatusPages(PagedScreen* ps) {
    // The cast relies on the PagedScreen being the first thing in StatsScreen, as the hooks
    // receive only the inner screen.
    StatsScreen* s = (StatsScreen*)ps;
    Task* t = &ps->task;
    if (s->picked) {
        // Cleared as it is used, so the next closing of the pages depends on a new answer.
        s->picked = 0;
        t->setSubstate(t, STATS_CHOICE);
    } else {
        t->setState(t, TASK_DESTROY);
    }
}

// Step 5 of the status choice.
void chooseOption(StatsScreen* s) {
    Task* t = &s->screen.task;
    const int32_t old = s->option;
    if (STSTATUS_button(STSTATUS_padMoved(), FMENU_UP))
        s->option = 0;
    else if (STSTATUS_button(STSTATUS_padMoved(), FMENU_DOWN))
        s->option = 1;
    if (s->option != old) {
        SOUND.playSound(MENU_SOUND_CURSOR);
        placeCursor(s, 1);
        return;
    }
    if (STSTATUS_button(STSTATUS_padPressed(), FMENU_CONFIRM)) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        t->step = 10;
        // From here on the counter names the destination: 0 goes to the panel for the current
        // option.
        t->counter = 0;
    } else if (STSTATUS_button(STSTATUS_padPressed(), FMENU_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        t->step = 10;
        // Option 0 makes step 10 fold the values and experience boxes too. Left at 1, they would
        // stay open while the screen returned to the member choice.
        s->option = 0;
        t->counter = 1;
    }
}

// The status choice. The counter tells where it came from (0 the member
// choice, 1 a panel) and, once leaving, where it goes (0 a panel, 1 the
// member choice); steps keep it.
void runStatusChoice(StatsScreen* s) {
    Task* t = &s->screen.task;
    PanelAnim* pf = s->panelFades;
    // This reading of the counter holds for the opening steps alone. Once chooseOption has moved
    // to step 10 the same field names the destination, so steps 10 to 12 test it directly.
    const bool fresh = t->counter == 0;
    switch (t->step) {
        case 1: {
            // The chosen member's page stays open while a panel is up, so it opens here only when
            // coming from the member choice.
            if (fresh) updateFade(&pf[0]);
            if (!updateFade(&pf[1])) return;
            // A level of 0 means the box is folded. After the equipment panel it is still open,
            // and starting it again would replay its opening.
            if (pf[5].level == 0) startFade(&pf[5], 1);
            startFade(&pf[3], 1);
            showChosenPage(s, s->member, 1);
            showChoices(s, 1);
            t->step = 2;
            return;
        }
        case 2: {
            updateFade(&pf[5]);
            if (!updateFade(&pf[3])) return;
            // The values box follows the same rule: it opens from level 0 and is left as it is
            // when it stayed open beside the equipment panel.
            if (pf[2].level == 0) startFade(&pf[2], 1);
            startFade(&pf[4], 1);
            showPartnerSlots(s, 1);
            showExp(s, 1);
            placeCursor(s, 1);
            t->step = 3;
            return;
        }
        case 3: {
            updateFade(&pf[2]);
            if (!updateFade(&pf[4])) return;
            // The equipment and values come last, once their boxes are open; step 5 then starts to
            // take input.
            showPartnerEquipment(s, 1);
            STSTATUS_showPartnerStats(s, 1);
            t->step = 5;
            return;
        }
        case 5:
            chooseOption(s);
            return;
        case 10: {
            const bool back = t->counter == 1;
            // The member's page folds only on the way back to the member choice. On the way to a
            // panel it stays.
            if (back) {
                startFade(&pf[0], 0);
                showChosenPage(s, s->member, 0);
            }
            for (int32_t i : {1, 3, 4}) startFade(&pf[i], 0);
            showChoices(s, 0);
            showPartnerSlots(s, 0);
            showPartnerEquipment(s, 0);
            // The vaskvolve panel and the way back both have option 0 and clear the values and
            // experience. With option 1 those stay up, so the values box can preview equipment.
            if (s->option == 0) {
                startFade(&pf[5], 0);
                startFade(&pf[2], 0);
                STSTATUS_showPartnerStats(s, 0);
                showExp(s, 0);
            }
            placeCursor(s, 0);
            t->step = 11;
            return;
        }
        case 11: {
            if (t->counter == 1) updateFade(&pf[0]);
            updateFade(&pf[1]);
            updateFade(&pf[3]);
            if (s->option == 0) {
                updateFade(&pf[2]);
                updateFade(&pf[5]);
            }
            // The fades of step 10 start together and share a duration of 10, so the end of pf[4]
            // stands for the others.
            if (updateFade(&pf[4])) t->step = 12;
            return;
        }
        case 12:
            t->setSubstate(t, t->counter == 1 ? 0 : STATS_OPEN_PANEL);
            return;
        default:
            // Entry step: it starts the fades that step 1 then waits for, again leaving the
            // member's page alone after a panel.
            if (fresh) startFade(&pf[0], 1);
            startFade(&pf[1], 1);
            t->step = 1;
            return;
    }
}

void runStatusScreen(StatsScreen* s) {
    Task* t = &s->screen.task;
    Task** w = windows(s);
    switch (t->substate) {
        case PATTERN_CHOOSE:
            s->cursorShown = 1;
            t->setSubstate(t, STATS_MEMBER_CHOICE);
            return;
        case STATS_MEMBER_CHOICE:
            chooseStatusMember(s);
            return;
        case STATS_CHOICE:
            runStatusChoice(s);
            return;
        case STATS_OPEN_PANEL:
            // A panel is made only into an empty child slot, so one that is already there is not
            // replaced.
            if (!w[STATS_PANEL]) {
                if (s->option == 0) {
                    VaskvolvePanel* panel = STSTATUS_createVaskvolvePanel(s);
                    w[STATS_PANEL] = panel ? &panel->task : nullptr;
                } else {
                    EquipPanel* panel = STSTATUS_createEquipPanel(s);
                    w[STATS_PANEL] = panel ? &panel->task : nullptr;
                }
            }
            t->setSubstate(t, STATS_WAIT_PANEL);
            return;
        case STATS_WAIT_PANEL:
            // The wait lasts as long as the child slot is filled. If the panel could not be made,
            // the slot is null and the next frame returns to the choice.
            if (w[STATS_PANEL]) return;
            t->setSubstate(t, STATS_CHOICE);
            // Set after the substate change, so the status choice opens as coming from a panel and
            // keeps the boxes that are still up.
            t->counter = 1;
            return;
        default:
            STSTATUS_runPattern(&s->screen, s->pages, &HOOKS);
            return;
    }
}

void box(int32_t level, const uint8_t* sheet, int32_t frame, int32_t x, int32_t y, int32_t px, int32_t py) {
    // The caller must have set the texture that belongs to the sheet. Nothing is drawn when
    // STSTATUS_scaleBox returns false for this level.
    if (STSTATUS_scaleBox(&gDrawer, level, px, py, false)) gDrawer.draw(sheet, frame, x, y);
}

void drawStatusScreen(StatsScreen* s) {
    PagedScreen* ps = &s->screen;
    STSTATUS_drawPattern(ps, &HOOKS);
    SpriteDrawer* bound = SPRITE_DRAWER;
    initSpriteDrawer(&gDrawer);
    gDrawer.setLayerId(ps->layer, ps->depth);
    const uint8_t* menuSheet = STSTATUS_sheet(FMENU_SHEET_FILE);
    const uint8_t* systemSheet = STSTATUS_sheet(FMENU_SYSTEM_SHEET_FILE);
    const PanelAnim* pf = s->panelFades;
    if (const int32_t level = pf[0].level; level > 0) {
        gDrawer.setTexture(640, 256);
        // The member indexes the picture frames, so a value outside 0 to 2 falls back to the
        // first.
        const int32_t m = s->member >= 0 && s->member < 3 ? s->member : 0;
        STSTATUS_scaleBox(&gDrawer, level, 124, 39, true);
        pcPartnerDraw(&gDrawer, menuSheet, partnerOf(s), ps->frames[m], 107, 19);
        // The two sheets use different textures, 640, 256 for the menu sheet and 320, 0 for the
        // system sheet, so each change of sheet needs its own setTexture before the draw.
        gDrawer.setTexture(320, 0);
        box(level, systemSheet, 21, 0, 17, 0, 37);
        if (STSTATUS_scaleBox(&gDrawer, level, 124, 39, true)) gDrawer.draw(systemSheet, 22, 103, 19);
        box(level, systemSheet, 23, 0, 17, 0, 37);
    }
    gDrawer.setTexture(320, 0);
    box(ps->fades[0].level, systemSheet, 24, 34, 13, 320, 25);
    box(pf[5].level, systemSheet, 26, 0, 61, 0, 71);
    if (pf[2].level > 0) {
        gDrawer.setTexture(320, 0);
        box(pf[2].level, systemSheet, 15, 0, 87, 0, 136);
        gDrawer.setTexture(640, 256);
        box(pf[2].level, menuSheet, 33, 0, 84, 0, 136);
        box(pf[2].level, menuSheet, 60, 0, 196, 0, 208);
    }
    gDrawer.setTexture(640, 256);
    box(pf[3].level, menuSheet, 34, 160, 53, 320, 85);
    // The item icons are drawn unscaled, so they wait for the fully open box; before that they
    // would stand outside the growing panel. The scale left by the last box is reset first.
    if (pf[4].level >= PANEL_LEVEL_MAX) {
        gDrawer.setScale(4096, 4096, 4096);
        gDrawer.setTexture(320, 0);
        const PartnerStats* stats = GAME.funcs.getPartnerStats(partnerOf(s));
        // The item's category serves directly as the frame number in the system sheet, and empty
        // slots get no icon.
        for (int32_t i = 0; i < 6; i++)
            if (stats->equip[i] > 0) gDrawer.draw(systemSheet, ITEM_FUNCS.getCategory(stats->equip[i]), 178, 137 + ROW_STEP * i);
        gDrawer.setTexture(640, 256);
    }
    box(pf[4].level, menuSheet, 35, 160, 119, 320, 172);
    box(pf[1].level, menuSheet, 31, 20, 13, 320, 32);
    if (s->cursorShown) {
        STSTATUS_stepStatusCursor(s);
        STSTATUS_drawPageMarker(ps, s->member, s->cursorFrame);
    }
    // Gives the binding back to the drawer that was active before, unless it is active already.
    if (bound && bound != SPRITE_DRAWER) bound->bind(bound);
}

void updateStatusScreen(Task* task, Task** children) {
    StatsScreen* s = (StatsScreen*)task;
    switch (task->state) {
        case TASK_FIRST:
            firstFrame(s, children);
            return;
        case TASK_RUNNING:
            runStatusScreen(s);
            drawStatusScreen(s);
            return;
        default:
            return;
    }
}

}  // namespace

const uint8_t* STSTATUS_itemText() { return FILE_CACHE.load(ITEM_TEXT_BASE + LANGUAGE); }
const uint8_t* STSTATUS_creatureText() { return FILE_CACHE.load(CREATURE_TEXT_BASE + LANGUAGE); }

void STSTATUS_stepStatusCursor(StatsScreen* s) {
    // A step once more than HIGHLIGHT_TIME units have passed.
    STSTATUS_stepTimed(&s->cursorFrame, &s->cursorTime, HIGHLIGHT_TIME + 1, HIGHLIGHT_FRAMES - 1);
}

void STSTATUS_showPartnerStats(StatsScreen* s, int32_t show) {
    Task** w = windows(s);
    if (!show) {
        for (int32_t i = 0; i < 13; i++) STSTATUS_hide(w[STATS_VALUES + i]);
        STSTATUS_hide(w[STATS_TP_LABEL]);
        STSTATUS_hide(w[STATS_TP]);
        return;
    }
    // Fills the thirteen boxes from the computed totals, with the numbers held at the display cap.
    // The last loop runs after the palettes are reset and marks boxes 0, 1 and 4 for status
    // amounts 0, 1 and 2, so status[2] marks the box that shows stat 10.
    PartnerTotals totals;
    GAME.funcs.computeStats(partnerOf(s), &totals);
    for (int32_t i = 0; i < 13; i++) {
        STSTATUS_setNumber(w[STATS_VALUES + i], capped(totals.stats[STSTATUS_equipStats[i]]));
        // The reset clears colours a preview may have left on the same windows.
        setPalette(w[STATS_VALUES + i], 0);
    }
    STSTATUS_setText(w[STATS_TP_LABEL], STSTATUS_menuText(), 78);
    STSTATUS_setNumber(w[STATS_TP], totals.stats[1]);
    for (int32_t k = 0; k < 3; k++)
        if (totals.status[k] != 0) setPalette(w[STATS_VALUES + LOWERED_VALUES[k]], LOWERED_MARK);
}

void STSTATUS_previewStats(StatsScreen* s, int32_t slot, int32_t item) {
    // A slot outside 0 to 5 means there is nothing to preview, so the current values come back
    // with their usual colours.
    if (slot < 0 || slot > 5) {
        STSTATUS_showPartnerStats(s, 1);
        return;
    }
    const int32_t p = partnerOf(s);
    PartnerStats* stats = GAME.funcs.getPartnerStats(p);
    PartnerTotals now, then;
    GAME.funcs.computeStats(p, &now);
    // All six slots are saved, not just the one named, because STSTATUS_placeEquip is handed the
    // whole array.
    int16_t kept[6];
    memcpy(kept, stats->equip, sizeof kept);
    // The totals are computed from the partner's own record, so the candidate has to be put there
    // for a moment. Between this line and the copy back, nothing else should read or save the
    // equipment.
    STSTATUS_placeEquip(stats->equip, slot, item);
    GAME.funcs.computeStats(p, &then);
    // The candidate is only looked at: the partner's slots come back whole.
    memcpy(stats->equip, kept, sizeof kept);
    Task** w = windows(s);
    for (int32_t i = 0; i < 13; i++) {
        // The comparison uses the uncapped totals, so a gain above the display cap is still
        // coloured though the number shown stays the same.
        const int32_t before = now.stats[STSTATUS_equipStats[i]], after = then.stats[STSTATUS_equipStats[i]];
        Task* value = w[STATS_VALUES + i];
        STSTATUS_setNumber(value, capped(after));
        // Palette 1 marks a rise, 5 a fall and 0 no change: 40 before and 45 after gives 1. The
        // lowered mark fills in only where the value is unchanged, so it does not hide a rise or
        // fall.
        int32_t palette = after > before ? 1 : after < before ? 5 : 0;
        for (int32_t k = 0; k < 3; k++)
            if (palette == 0 && LOWERED_VALUES[k] == i && now.status[k] != 0) palette = LOWERED_MARK;
        setPalette(value, palette);
    }
}

Task* STSTATUS_createStatusScreen(FieldMenuScreen* menu, int32_t) {
    StatsScreen* s =
        (StatsScreen*)createTask(updateStatusScreen, (int32_t)sizeof(StatsScreen), STATS_CHILDREN * (int32_t)sizeof(Task*));
    if (!s) return nullptr;
    // Kept on the screen as a function pointer, so a panel that receives the screen can ask for a
    // preview through it.
    s->previewStats = STSTATUS_previewStats;
    s->screen.layer = MENU_LAYER;
    // The choice cursor and the two TP windows are created at one less than this depth, so they
    // move with it if it changes.
    s->screen.depth = 6;
    s->screen.menu = menu;
    return &s->screen.task;
}
