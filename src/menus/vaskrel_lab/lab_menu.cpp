// The lab's main menu: the option page with the three services, then the
// member page with the party's portraits and the chosen place's stats, from
// which a place is confirmed (the lab root opens the service's screen) or,
// in the party service, its form entries are looked at.
#include "menus/vaskrel_lab.h"

#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/sound.h"
#include "engine/text_boxes.h"
#include "engine/text_window.h"
#include "pc/state_scope.h"

namespace {

// Runs the lab's menu as one task whose substate picks the step: runMenu starts panels, waits for
// them, fills text windows and reads the pad, then drawMenu paints what the panel levels allow.
// Confirming a place sets picked, which the lab root answers by making a screen and clears once
// that screen is gone. Meanwhile openMenu and closeMenu can fade the large portrait: they put the
// task in TASK_LEAVING and leave the substate alone, so runMenu later resumes where it stopped.
PC_SCOPE_DATA(stgvklab) int32_t PANEL_DURATIONS[9] = {10, 10, 8, 10, 10, 10, 10, 8, 8};

// The gap before 10 matters: drawMenu takes substates up to 9 for the option page. Within a page
// runMenu often moves on with substate++, so those values must stay consecutive and in this order.
enum {
    OPTIONS_OPEN = 0,
    OPTIONS_TITLES = 1,
    OPTIONS_LIST = 2,
    OPTIONS_CHOICE = 3,
    OPTIONS_LEAVE = 4,
    OPTIONS_CLOSED = 5,
    MEMBER_OPEN = 10,
    MEMBER_STATS = 11,
    MEMBER_TITLES = 12,
    MEMBER_REOPEN_OPTIONS = 13,
    MEMBER_PORTRAITS = 14,
    MEMBER_CHOICE = 15,
    MEMBER_LEAVE = 16,
    MEMBER_CLOSE = 17,
    MEMBER_CLOSED = 18,
    MEMBER_SCREEN = 19,
    MEMBER_ENTRIES = 30,
    MEMBER_ENTRIES_WAIT = 31,
};

// How a page was left, kept in task.step until its panels have closed. On the option page the
// meaning is turned round: STEP_CONFIRM leaves the lab and STEP_BACK goes on to the member page.
enum { STEP_BACK = 0, STEP_CONFIRM = 1, STEP_ENTRIES = 2 };

bool partyService(const LabMenu* m) { return m->choice == 0; }

// A negative result stands for an empty place; callers then give the hint palette 7 and refuse the
// entry list.
int32_t placePartner(const LabMenu* m) { return GAME.funcs.getPartyMember(m->lab->member); }

void showText(Task** slot, int32_t style, int32_t x, int32_t y, int32_t id) {
    TextWindow* w = labWindow(slot, style, x, y);
    if (w) labSetString(w, LAB_TEXT_BASE, id);
}

void hideStats(Task** children) {
    for (int i = 0; i < 5; i++) {
        labHideWindow(children[LAB_MENU_STAT_LABELS + i]);
        labHideWindow(children[LAB_MENU_STAT_VALUES + i]);
    }
    labHideWindow(children[LAB_MENU_NAME]);
}

// Makes the cursor only when it is first to be shown, so hiding it before that does nothing. Its
// rows match the option texts: choice 2 gives y 49 + 28 = 77.
void setCursor(Task** children, int32_t visible, int32_t choice) {
    Cursor* c = (Cursor*)children[LAB_MENU_CURSOR];
    if (!c && visible) {
        c = createCursor(MENU_LAYER, 1, 154, (int16_t)(49 + 14 * choice));
        children[LAB_MENU_CURSOR] = &c->task;
    }
    if (!c) return;
    c->setPos(c, 154, 49 + 14 * choice);
    c->setVisible(c, visible);
}

// Must follow a change of the shown place: the stats are not refreshed by themselves, and
// frames[3] still holds the large portrait's step for the previous partner.
void fillPage(LabMenu* m, Task** children) {
    labFillStats(&children[LAB_MENU_STAT_LABELS], &children[LAB_MENU_STAT_VALUES], &children[LAB_MENU_NAME],
                 &children[LAB_MENU_HINT], placePartner(m), STGVKLAB_menuStats, 0);
    m->frames[3] = 0;
}

bool allClosed(const LabMenu* m, int first, int last) {
    for (int i = first; i <= last; i++)
        if (!labPanelClosed(&m->panels[i])) return false;
    return true;
}

// Substates move on directly: the step tells later substates how the page
// was left.
void runMenu(LabMenu* m, Task** children) {
    Task* t = &m->task;
    Lab* lab = m->lab;
    PanelAnim* p = m->panels;
    const LabFuncs& f = STGVKLAB_data.funcs;
    // The panels advance before the switch, drawn or not, so the open and closed tests below see
    // this tick's levels.
    for (PanelAnim& panel : m->panels) f.updateFade(&panel);
    switch (t->substate) {
        case OPTIONS_OPEN:
            f.startFade(&p[0], 1);
            f.startFade(&p[2], 1);
            t->substate = OPTIONS_TITLES;
            return;
        case OPTIONS_TITLES:
            // Each text waits for its own panel. While the other panel is still opening this runs
            // again every tick, and labWindow then reuses the window in the slot.
            if (labPanelOpen(&p[0])) showText(&children[LAB_MENU_TITLE], 1, 174, 21, 1);
            if (labPanelOpen(&p[2])) showText(&children[LAB_MENU_LABEL], 1, 211, 204, 5);
            if (labPanelOpen(&p[0]) && labPanelOpen(&p[2])) {
                f.startFade(&p[1], 1);
                t->substate++;
            }
            return;
        case OPTIONS_LIST:
            if (!labPanelOpen(&p[1])) return;
            for (int i = 0; i < 3; i++) showText(&children[LAB_MENU_OPTIONS + i], 1, 167, 49 + 14 * i, 2 + i);
            setCursor(children, 1, m->choice);
            t->substate++;
            return;
        case OPTIONS_CHOICE: {
            uint16_t moved = labPadMoved(), pressed = labPadPressed();
            int32_t choice = m->choice;
            if ((moved & LAB_UP) && choice > 0) choice--;
            if ((moved & LAB_DOWN) && choice < 2) choice++;
            if (choice != m->choice) {
                m->choice = choice;
                SOUND.playSound(MENU_SOUND_CURSOR);
                setCursor(children, 1, choice);
            }
            if (pressed & LAB_CONFIRM) {
                SOUND.playSound(MENU_SOUND_ANSWER);
                t->substate++;
                t->step = STEP_BACK;
            } else if (pressed & LAB_CANCEL) {
                SOUND.playSound(MENU_SOUND_CANCEL);
                t->substate++;
                t->step = STEP_CONFIRM;
                // The fade starts while the panels are still closing; the lab root looks at the
                // fader only after the menu is gone.
                lab->fadeOut(lab);
            }
            return;
        }
        case OPTIONS_LEAVE:
            // Slots below LAB_MENU_CURSOR are hidden as text windows; the cursor is another type
            // and needs its own call.
            for (int i = 0; i < LAB_MENU_CURSOR; i++) labHideWindow(children[i]);
            setCursor(children, 0, m->choice);
            for (int i = 0; i < 3; i++) f.startFade(&p[i], 0);
            t->substate++;
            return;
        case OPTIONS_CLOSED:
            if (!allClosed(m, 0, 2)) return;
            if (t->step == STEP_CONFIRM) {
                t->setState(t, TASK_DESTROY);
                return;
            }
            t->substate = MEMBER_OPEN;
            f.startFade(&p[3], 1);
            lab->member = 0;
            // The party service also offers empty places, the others only the partners present,
            // which packParty keeps at the front. With two partners in three places that is 3
            // against 2.
            m->memberCount = partyService(m) ? lab->partySize : lab->partyCount;
            // An empty party still shows its one (empty) place.
            if (m->memberCount < 1) m->memberCount = 1;
            return;
        case MEMBER_OPEN:
            // Panel 3 is not started here: this substate is also entered after a screen or the
            // entry list, when the portrait may still be up. The ways in that find it closed start
            // it themselves.
            for (int i = 4; i <= 7; i++) f.startFade(&p[i], 1);
            if (partyService(m)) f.startFade(&p[8], 1);
            t->substate++;
            return;
        case MEMBER_STATS:
            if (!labPanelOpen(&p[4])) return;
            fillPage(m, children);
            showText(&children[LAB_MENU_LABEL], 1, 161, 23, 6);
            t->substate++;
            return;
        case MEMBER_TITLES:
            // The hint window is made once and later only shown again, since MEMBER_CLOSE hides it
            // without removing it. This substate ends when panel 6 is open, so panel 8 must be
            // open by then; both start together, with durations 10 and 8.
            if (partyService(m) && labPanelOpen(&p[8]) && !children[LAB_MENU_HINT]) {
                showText(&children[LAB_MENU_HINT], 1, 15, 85, 20);
                TextWindow* hint = (TextWindow*)children[LAB_MENU_HINT];
                if (hint) hint->setPalette(hint, placePartner(m) >= 0 ? 0 : 7);
            } else if (partyService(m) && labPanelOpen(&p[8])) {
                TextWindow* hint = (TextWindow*)children[LAB_MENU_HINT];
                hint->setVisible(hint, 1);
            }
            if (!labPanelOpen(&p[6])) return;
            showText(&children[LAB_MENU_TITLE], 1, 174, 73, 24 + m->choice);
            t->substate++;
            return;
        case MEMBER_REOPEN_OPTIONS:
            // Brings up the option page's panels out of sight, as drawMenu paints them only for
            // substates up to 9.
            f.startFade(&p[0], 1);
            f.startFade(&p[2], 1);
            t->substate++;
            return;
        case MEMBER_PORTRAITS:
            if (labPanelOpen(&p[7])) t->substate++;
            return;
        case MEMBER_CHOICE: {
            uint16_t moved = labPadMoved(), pressed = labPadPressed();
            int32_t member = lab->member;
            // Both ends wrap: with three places, left from 0 gives 2 and right from 2 gives 0. A
            // single place yields the same number, so nothing moves.
            if (moved & LAB_LEFT) member = member > 0 ? member - 1 : m->memberCount - 1;
            if (moved & LAB_RIGHT) member = member < m->memberCount - 1 ? member + 1 : 0;
            if (member != lab->member) {
                lab->member = member;
                SOUND.playSound(MENU_SOUND_MOVE);
                fillPage(m, children);
                // A move ends the tick, so a confirm pressed together with it does not act on the
                // place just reached.
                return;
            }
            if (pressed & LAB_CONFIRM) {
                SOUND.playSound(MENU_SOUND_CONFIRM);
                t->substate++;
                t->step = STEP_CONFIRM;
            } else if (pressed & LAB_CANCEL) {
                SOUND.playSound(MENU_SOUND_CANCEL);
                t->substate++;
                t->step = STEP_BACK;
            } else if ((pressed & LAB_ENTRIES) && partyService(m) && placePartner(m) >= 0) {
                t->substate++;
                t->step = STEP_ENTRIES;
                SOUND.playSound(MENU_SOUND_CONFIRM);
            }
            return;
        }
        case MEMBER_LEAVE:
            f.startFade(&p[7], 0);
            t->substate++;
            return;
        case MEMBER_CLOSE:
            if (!labPanelClosed(&p[7])) return;
            // Going back takes the large portrait and the stats away. For a screen or the entry
            // list they stay up, and MEMBER_CLOSED must then start its wait at panel 4, or it
            // would never end.
            if (t->step == STEP_BACK) {
                f.startFade(&p[3], 0);
                hideStats(children);
            }
            for (int i = 4; i <= 6; i++) f.startFade(&p[i], 0);
            if (partyService(m)) f.startFade(&p[8], 0);
            labHideWindow(children[LAB_MENU_TITLE]);
            labHideWindow(children[LAB_MENU_LABEL]);
            labHideWindow(children[LAB_MENU_HINT]);
            t->substate++;
            return;
        case MEMBER_CLOSED:
            if (!allClosed(m, t->step == STEP_BACK ? 3 : 4, 8)) return;
            if (t->step == STEP_CONFIRM) {
                m->picked = 1;
                t->substate = MEMBER_SCREEN;
            } else if (t->step == STEP_ENTRIES) {
                t->substate = MEMBER_ENTRIES;
            } else {
                t->substate = OPTIONS_OPEN;
            }
            return;
        case MEMBER_SCREEN:
            if (m->picked) return;
            t->substate = MEMBER_OPEN;
            // Panel 3 is closed here if the screen last called closeMenu. After a plain cancel in
            // the party exchange it is still up and is left as it is.
            if (labPanelClosed(&p[3])) f.startFade(&p[3], 1);
            return;
        case MEMBER_ENTRIES:
            if (!children[LAB_MENU_PANEL]) children[LAB_MENU_PANEL] = STGVKLAB_createEntryList(placePartner(m), 1, 1);
            t->substate++;
            return;
        case MEMBER_ENTRIES_WAIT:
            // An empty slot is the sign that the entry list has ended.
            if (!children[LAB_MENU_PANEL]) t->substate = MEMBER_OPEN;
            return;
    }
}

void stepPortraits(LabMenu* m) {
    int32_t now = GFX.funcs.getTime();
    // A portrait step comes after at least 12 time units. In frames the places count from index 0,
    // index 3 is the large portrait and index 4 the marker's palette row, which cycles 0 to 3.
    if (now - m->animTime > 11) {
        m->animTime = now;
        labStepPortraits(m->lab, GAME.funcs.getPartyPartner(m->lab->member), &m->frames[3], m->frames);
    }
    if (now - m->blinkTime > 9) {
        m->blinkTime = now;
        m->frames[4] = (m->frames[4] + 1) & 3;
    }
}

void drawMenu(LabMenu* m) {
    Lab* lab = m->lab;
    const PanelAnim* p = m->panels;
    int32_t d = m->depth;
    if (m->task.substate <= 9) {
        // Pivot x 320 makes these panels scale about their right-hand side.
        labDrawPanelFrame(&p[0], d, 0, 32, 146, 15, 320, 21, 0);
        labDrawPanelFrame(&p[1], d, 0, 33, 146, 42, 320, 69, 0);
        labDrawPanelFrame(&p[2], d, 0, 36, 198, 196, 320, 210, 0);
        return;
    }
    stepPortraits(m);
    labDrawLargePortrait(&p[3], d, GAME.funcs.getPartyPartner(lab->member), m->frames[3], 0);
    labDrawPanelFrame(&p[4], d, 0, 37, 143, 15, 320, 29, 0);
    labDrawPanelFrame(&p[5], d, 0, 32, 146, 67, 320, 78, 0);
    labDrawPanelFrame(&p[6], d - 1, 1, 16, 144, 95, 320, 138, 0);
    labDrawPanelFrame(&p[6], d, 1, 17, 144, 95, 320, 138, 0);
    labDrawPanelFrame(&p[6], d, 0, 39, 144, 95, 320, 138, 0);
    if (p[7].level) {
        labDrawPartyPortraits(lab, &p[7], m->frames, d, 129, 138);
        if (labPanelOpen(&p[7])) {
            // Marks the chosen place at the same x as its portrait in labDrawPartyPortraits: place
            // 2 gives 165 + 96 = 261. It applies no panel scale, so it waits until the panel is
            // fully open.
            labDrawer(d - 1, 1)->setClutRow(m->frames[4]);
            SPRITE_DRAWER->draw(labSystemSheet(), 13, 165 + 48 * lab->member, 101);
        }
    }
    if (partyService(m)) labDrawPanelFrame(&p[8], d, 0, 38, 0, 77, 0, 90, 0);
}

}  // namespace

// Returns null when the task cannot be made; the lab root then finds its menu slot empty and
// leaves the lab.
Task* STGVKLAB_createMenu(Lab* lab) {
    LabMenu* m =
        (LabMenu*)createTask(STGVKLAB_updateMenu, (int32_t)sizeof(LabMenu), LAB_MENU_CHILDREN * (int32_t)sizeof(Task*));
    if (!m) return nullptr;
    m->lab = lab;
    m->layer = MENU_LAYER;
    m->depth = 2;
    m->open = STGVKLAB_openMenu;
    m->close = STGVKLAB_closeMenu;
    return &m->task;
}

void STGVKLAB_updateMenu(Task* task, Task** children) {
    LabMenu* m = (LabMenu*)task;
    switch (task->state) {
        case TASK_FIRST:
            for (int i = 0; i < 9; i++) m->panels[i].duration = PANEL_DURATIONS[i];
            task->nextState(task);
            return;
        case TASK_RUNNING:
            runMenu(m, children);
            // runMenu may just have set TASK_DESTROY, and a menu on its way out is no longer
            // drawn.
            if (task->state == TASK_RUNNING) drawMenu(m);
            return;
        case TASK_LEAVING:
            // Only panel 3 advances here, while runMenu stands still. Counter 0 marks an opening,
            // whose stats are refilled at the end; after a close they stay hidden.
            if (STGVKLAB_data.funcs.updateFade(&m->panels[3])) {
                // Back to running in the substate the screen left it in.
                task->state = TASK_RUNNING;
                if (task->counter == 0) fillPage(m, children);
            }
            drawMenu(m);
            return;
    }
}

// The lab root calls this only while the menu is running. Until the fade ends, the root's menuOpen
// returns 0.
void STGVKLAB_openMenu(LabMenu* m) {
    m->task.state = TASK_LEAVING;
    m->task.counter = 0;
    STGVKLAB_data.funcs.startFade(&m->panels[3], 1);
}

// Takes away what MEMBER_CLOSE left up for the screen. With frames cleared, the portraits begin at
// step 0 when the menu is next shown.
void STGVKLAB_closeMenu(LabMenu* m) {
    m->task.state = TASK_LEAVING;
    m->task.counter = 1;
    STGVKLAB_data.funcs.startFade(&m->panels[3], 0);
    hideStats(m->task.children);
    for (int32_t& frame : m->frames) frame = 0;
}
