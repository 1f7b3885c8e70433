// The vaskvolve slot screen: the partner's three slots, its own stats and
// the two options (changing a slot, marking a form's skills). Both go through
// the entry list of the slotted forms, from which a slot is picked for the
// entry panel or the skill panel. The screen itself changes nothing.
#include "menus/vaskrel_lab.h"

#include "engine/game_state.h"
#include "engine/sound.h"
#include "engine/text_boxes.h"
#include "engine/text_window.h"
#include "pc/state_scope.h"

namespace {

// Runs a task that shows one partner's slots, numbers and two options, and opens the entry list,
// entry panel or skill panel as its children. The first frame sets the panel durations and creates
// the windows; after that runScreen advances one substate machine per frame and drawScreen draws
// the frames. The substate says what is awaited, while the task's step remembers where to go once
// a closing or a pick is done. Leaving the list leads back to the state that reads the partner
// again, so the main view follows edits made in the panels.
PC_SCOPE_DATA(stgvklab) int32_t SLOT_PANEL_DURATIONS[6] = {8, 10, 10, 10, 10, 8};

// SLOT_READ has no case of its own in runScreen: it falls to the default branch, as would a value
// without a case. The tens group the states of one path, and two of the values, 10 and 20, are
// also used as steps.
enum {
    SLOT_READ = 0,
    SLOT_OPENING = 1,
    SLOT_CHOICE = 2,
    SLOT_LEAVE = 3,
    SLOT_CLOSED = 4,
    SLOT_SLOTS_PICKED = 10,
    SLOT_SLOTS_PANEL = 11,
    SLOT_SLOTS_BACK = 12,
    SLOT_SKILLS_PICKED = 20,
    SLOT_SKILLS_PANEL = 21,
    SLOT_SKILLS_BACK = 22,
    SLOT_REFUSED = 30,
    SLOT_REFUSED_WAIT = 31,
    SLOT_REFUSED_CLOSE = 32,
    SLOT_LIST = 40,
    SLOT_LIST_INPUT = 41,
    SLOT_LIST_CLOSED = 42,
    SLOT_NO_SKILLS = 50,
    SLOT_NO_SKILLS_WAIT = 51,
    SLOT_NO_SKILLS_CLOSE = 52,
};
// STEP_SLOTS and STEP_SKILLS must keep the values of SLOT_SLOTS_PICKED and SLOT_SKILLS_PICKED,
// because listInput copies the step straight into the substate when a row is confirmed.
enum { STEP_BACK = 1, STEP_SLOTS = 10, STEP_SKILLS = 20 };
// WINDOWS relies on the child order: each child before LAB_SLOT_CURSOR is cast to a TextWindow, so
// a child of another type must not be placed ahead of the cursor.
enum { SLOTS_MIN_ENTRIES = 4, STAT_CAP = 999, WINDOWS = LAB_SLOT_CURSOR };

int32_t partnerOf(const LabSlotScreen* s) { return GAME.funcs.getPartyMember(s->lab->member); }

int32_t capped(int32_t v) { return v > STAT_CAP ? STAT_CAP : v; }

// The slots and entry count kept here are a snapshot from SLOT_READ. The list states ask the game
// for the slots again, since a panel may have changed them meanwhile.
void readPartner(LabSlotScreen* s) {
    int32_t partner = partnerOf(s);
    GAME.funcs.getPartnerSlots(partner, s->slots);
    s->entryCount = GAME.funcs.listPartnerEntries(partner, s->entries);
}

void slotCreateWindows(Task** children) {
    labWindow(&children[LAB_SLOT_TITLE], 1, 174, 87);
    // The 13 numbers stand in two columns, six at x 50 and seven at x 91, and must fill the
    // children from LAB_SLOT_LIST up to LAB_SLOT_NAMES for the right alignment below to reach
    // them.
    for (int i = 0; i < 6; i++) labWindow(&children[LAB_SLOT_LIST + i], 1, 50, 79 + 14 * i);
    for (int i = 0; i < 7; i++) labWindow(&children[LAB_SLOT_LIST + 6 + i], 1, 91, 79 + 14 * i);
    for (int i = 0; i < 3; i++) labWindow(&children[LAB_SLOT_NAMES + i], 1, 167, 22 + 14 * i);
    for (int i = 0; i < 2; i++) labWindow(&children[LAB_SLOT_OPTIONS + i], 1, 167, 115 + 14 * i);
    labWindow(&children[LAB_SLOT_MESSAGE], 1, 164, 184);
    for (int i = 0; i < WINDOWS; i++) {
        TextWindow* w = (TextWindow*)children[i];
        if (!w) continue;
        w->setDepth(w, 5);
        w->setVisible(w, 0);
        if (i >= LAB_SLOT_LIST && i < LAB_SLOT_NAMES) w->setRightAlign(w, 1);
    }
    Cursor* c = createCursor(MENU_LAYER, 5, 154, 115);
    if (c) {
        c->setVisible(c, 0);
        children[LAB_SLOT_CURSOR] = &c->task;
    }
}

// Hiding returns before anything is read from the partner. Showing refills every window, so it
// also serves as the refresh after an edit.
void showScreen(LabSlotScreen* s, Task** children, int32_t show) {
    if (!show) {
        for (int i = 0; i < WINDOWS; i++) labHideWindow(children[i]);
        labSetCursor(children[LAB_SLOT_CURSOR], 154, 115 + 14 * s->choice, 0);
        return;
    }
    int32_t partner = partnerOf(s);
    if (TextWindow* w = (TextWindow*)children[LAB_SLOT_TITLE]) labSetString(w, LAB_TEXT_BASE, 1);
    int32_t battleForm = labBattleForm(partner);
    for (int i = 0; i < 3; i++) {
        TextWindow* w = (TextWindow*)children[LAB_SLOT_NAMES + i];
        if (!w) continue;
        int32_t id = s->slots[i];
        // Ids 0 and 1 are not shown as forms. In the first slot they give text 27, in the other
        // two they hide the window, which may still hold an earlier name.
        if (id > 1) {
            labShowFormText(&w->task, LAB_NAME_TEXT_BASE, id);
            w->setPalette(w, id == battleForm ? 1 : 0);
        } else if (i == 0) {
            labSetString(w, LAB_TEXT_BASE, 27);
            w->setPalette(w, 0);
        } else {
            w->setVisible(w, 0);
        }
    }
    for (int i = 0; i < 2; i++)
        if (TextWindow* w = (TextWindow*)children[LAB_SLOT_OPTIONS + i]) labSetString(w, LAB_TEXT_BASE, 33 + i);
    PartnerTotals totals = {};
    GAME.funcs.computeStats(partner, &totals);
    for (int i = 0; i < 13; i++) {
        TextWindow* w = (TextWindow*)children[LAB_SLOT_LIST + i];
        if (!w) continue;
        // The 13 windows take stats 6 to 18, and a value of 1200 is shown as 999.
        w->setNumber(w, 0, capped(totals.stats[6 + i]));
        w->setPalette(w, 0);
    }
    // Maps each status flag to the number it recolours: flag 2 marks window 4, not window 2. This
    // has to follow the loop above, which sets all palettes back to 0.
    const int32_t lowered[3] = {0, 1, 4};
    for (int k = 0; k < 3; k++)
        if (totals.status[k])
            if (TextWindow* w = (TextWindow*)children[LAB_SLOT_LIST + lowered[k]]) w->setPalette(w, 6);
    labSetCursor(children[LAB_SLOT_CURSOR], 154, 115 + 14 * s->choice, 1);
}

// The depth is one less than that of the panel behind the text: 5 for panel 4, drawn at 6, and 0
// for panel 5, drawn at 1.
void showMessage(Task** children, int32_t id, int32_t depth) {
    TextWindow* w = (TextWindow*)children[LAB_SLOT_MESSAGE];
    if (!w) return;
    w->setDepth(w, depth);
    labSetString(w, LAB_TEXT_BASE, id);
}

// Both ends count, so closed(s, 0, 3) covers the four panels of the main view.
bool closed(const LabSlotScreen* s, int first, int last) {
    for (int i = first; i <= last; i++)
        if (!labPanelClosed(&s->panels[i])) return false;
    return true;
}

LabEntryList* entryList(Task** children) { return (LabEntryList*)children[LAB_SLOT_ENTRY_LIST]; }

void optionChoice(LabSlotScreen* s, Task** children) {
    Task* t = &s->task;
    const LabFuncs& f = STGVKLAB_data.funcs;
    uint16_t moved = labPadMoved(), pressed = labPadPressed();
    int32_t choice = s->choice;
    if ((moved & LAB_UP) && choice > 0) choice--;
    if ((moved & LAB_DOWN) && choice < 1) choice++;
    // At either end of the two options the choice stays as it is, so neither the sound nor the
    // cursor is touched.
    if (choice != s->choice) {
        s->choice = choice;
        SOUND.playSound(MENU_SOUND_CURSOR);
        labSetCursor(children[LAB_SLOT_CURSOR], 154, 115 + 14 * choice, 1);
    }
    if (pressed & LAB_CONFIRM) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        // Changing a slot needs at least four entries, marking skills only one. With three entries
        // the first option is refused and the second still opens.
        bool refused = s->choice == 0 ? s->entryCount < SLOTS_MIN_ENTRIES : s->entryCount == 0;
        if (refused) {
            t->substate = SLOT_REFUSED;
            f.startFade(&s->panels[4], 1);
            labSetCursor(children[LAB_SLOT_CURSOR], 154, 115 + 14 * s->choice, 0);
            return;
        }
        // Step 0 tells SLOT_CLOSED to go on to the list; STEP_BACK, set on cancel, makes it end
        // the task instead.
        t->step = 0;
        t->substate = SLOT_LEAVE;
    } else if (pressed & LAB_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        t->step = STEP_BACK;
        t->substate = SLOT_LEAVE;
    }
}

void listInput(LabSlotScreen* s, Task** children) {
    Task* t = &s->task;
    LabEntryList* list = entryList(children);
    if (!list) {
        t->substate = SLOT_LIST_CLOSED;
        return;
    }
    // Buttons are ignored until the list has passed its first state and reached substate 2.
    if (list->task.state == TASK_FIRST || list->task.substate < 2) return;
    uint16_t pressed = labPadPressed();
    if (pressed & LAB_CONFIRM) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        int32_t row = list->scroll + list->cursor;
        if (t->step == STEP_SKILLS) {
            // Starts at -1 so that a slot the call does not fill cannot pass for a form id.
            int32_t slots[3] = {-1, -1, -1};
            GAME.funcs.getPartnerSlots(partnerOf(s), slots);
            PartnerEntry entry = {};
            // The row indexes the three slots, so it is checked first. Outside 0 to 2 the entry
            // stays zeroed and counts as having no skills.
            if (row >= 0 && row < 3) GAME.funcs.getPartnerEntry(partnerOf(s), slots[row], &entry);
            bool any = false;
            for (int16_t skill : entry.skills) any = any || skill != 0;
            if (!any) {
                t->substate = SLOT_NO_SKILLS;
                STGVKLAB_data.funcs.startFade(&s->panels[5], 1);
                labSetCursor(children[LAB_SLOT_CURSOR], 154, 115 + 14 * s->choice, 0);
                // The list stays alive but held under the message; SLOT_NO_SKILLS_CLOSE resumes
                // it. The step is left at STEP_SKILLS for the next pick.
                list->task.setSubstate(&list->task, LAB_LIST_HELD);
                return;
            }
        }
        s->picked = row;
        // The step becomes the next state: 10 leads to SLOT_SLOTS_PICKED, 20 to
        // SLOT_SKILLS_PICKED.
        t->substate = t->step;
        t->step = 0;
    } else if (pressed & LAB_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        list->close(list);
        t->substate = SLOT_LIST_CLOSED;
    }
}

void runScreen(LabSlotScreen* s, Task** children) {
    Task* t = &s->task;
    Lab* lab = s->lab;
    PanelAnim* p = s->panels;
    const LabFuncs& f = STGVKLAB_data.funcs;
    // All six fades advance before the switch, in every state, so a state that only waits for a
    // panel still sees it move.
    for (PanelAnim& panel : s->panels) f.updateFade(&panel);
    switch (t->substate) {
        case SLOT_OPENING:
            // The four panels start together and panel 3 has the longest duration among them, 10,
            // so it stands for the whole group.
            if (!labPanelOpen(&p[3])) return;
            showScreen(s, children, 1);
            t->substate = SLOT_CHOICE;
            return;
        case SLOT_CHOICE:
            optionChoice(s, children);
            return;
        case SLOT_LEAVE:
            for (int i = 0; i <= 3; i++) f.startFade(&p[i], 0);
            showScreen(s, children, 0);
            t->substate = SLOT_CLOSED;
            return;
        case SLOT_CLOSED:
            if (!closed(s, 0, 3)) return;
            if (t->step == STEP_BACK) {
                t->setState(t, TASK_DESTROY);
                return;
            }
            // A fresh visit to the list starts at the first row; returns from a panel skip this
            // state and keep the picked row.
            s->picked = 0;
            t->substate = SLOT_LIST;
            t->step = s->choice == 0 ? STEP_SLOTS : STEP_SKILLS;
            return;
        case SLOT_SLOTS_PICKED:
            // Only the slot path closes the lab's menu, and SLOT_SLOTS_BACK opens it again. The
            // skill path leaves it alone.
            lab->closeMenu(lab);
            if (LabEntryList* list = entryList(children)) list->close(list);
            t->substate = SLOT_SLOTS_PANEL;
            return;
        case SLOT_SLOTS_PANEL:
            if (!lab->menuOpen(lab) || children[LAB_SLOT_ENTRY_LIST]) return;
            children[LAB_SLOT_ENTRY_PANEL] = STGVKLAB_createEntryPanel(partnerOf(s), s->picked);
            t->substate = SLOT_SLOTS_BACK;
            return;
        case SLOT_SLOTS_BACK:
            // An empty child slot is the sign that the panel has ended; the other child waits in
            // this switch work the same way.
            if (children[LAB_SLOT_ENTRY_PANEL]) return;
            lab->openMenu(lab);
            t->substate = SLOT_LIST;
            t->step = STEP_SLOTS;
            return;
        case SLOT_SKILLS_PICKED:
            if (LabEntryList* list = entryList(children)) list->close(list);
            t->substate = SLOT_SKILLS_PANEL;
            return;
        case SLOT_SKILLS_PANEL:
            if (children[LAB_SLOT_ENTRY_LIST]) return;
            children[LAB_SLOT_SKILLS] = STGVKLAB_createSkillPanel(partnerOf(s), s->picked);
            t->substate = SLOT_SKILLS_BACK;
            return;
        case SLOT_SKILLS_BACK:
            if (children[LAB_SLOT_SKILLS]) return;
            t->substate = SLOT_LIST;
            t->step = STEP_SKILLS;
            return;
        case SLOT_REFUSED:
            if (!labPanelOpen(&p[4])) return;
            // Text 36 refuses the slot change and 37 the skills; the message for a form without
            // skills uses 37 too.
            showMessage(children, 36 + s->choice, 5);
            t->substate = SLOT_REFUSED_WAIT;
            return;
        case SLOT_REFUSED_WAIT:
            if (!(labPadPressed() & LAB_CONFIRM)) return;
            SOUND.playSound(MENU_SOUND_CONFIRM);
            f.startFade(&p[4], 0);
            labHideWindow(children[LAB_SLOT_MESSAGE]);
            t->substate = SLOT_REFUSED_CLOSE;
            return;
        case SLOT_REFUSED_CLOSE:
            if (!labPanelClosed(&p[4])) return;
            labSetCursor(children[LAB_SLOT_CURSOR], 154, 115 + 14 * s->choice, 1);
            t->substate = SLOT_CHOICE;
            return;
        case SLOT_LIST: {
            if (!children[LAB_SLOT_ENTRY_LIST]) {
                children[LAB_SLOT_ENTRY_LIST] = STGVKLAB_createEntryList(partnerOf(s), 0, 0);
                // The list shows the slotted forms packed from slot 0: its
                // row is the slot, and it reopens on the one just edited.
                int32_t slots[3] = {-1, -1, -1};
                int32_t slotted = GAME.funcs.getPartnerSlots(partnerOf(s), slots);
                // If the edit left fewer forms, the row falls back to the last one: picked 2 with
                // two slotted gives row 1. With none slotted it would be -1, which the next line
                // turns into 0.
                int32_t row = s->picked < slotted ? s->picked : slotted - 1;
                if (LabEntryList* list = entryList(children)) list->cursor = row > 0 ? row : 0;
            }
            t->substate = SLOT_LIST_INPUT;
            return;
        }
        case SLOT_LIST_INPUT:
            listInput(s, children);
            return;
        case SLOT_LIST_CLOSED:
            if (children[LAB_SLOT_ENTRY_LIST]) return;
            t->step = 0;
            t->substate = SLOT_READ;
            return;
        case SLOT_NO_SKILLS:
            if (!labPanelOpen(&p[5])) return;
            showMessage(children, 37, 0);
            t->substate = SLOT_NO_SKILLS_WAIT;
            return;
        case SLOT_NO_SKILLS_WAIT:
            if (!(labPadPressed() & LAB_CONFIRM)) return;
            SOUND.playSound(MENU_SOUND_CONFIRM);
            f.startFade(&p[5], 0);
            labHideWindow(children[LAB_SLOT_MESSAGE]);
            t->substate = SLOT_NO_SKILLS_CLOSE;
            return;
        case SLOT_NO_SKILLS_CLOSE:
            if (!labPanelClosed(&p[5])) return;
            // The list was held, not closed, so this goes back to its input rather than to
            // SLOT_LIST, which handles creation.
            t->substate = SLOT_LIST_INPUT;
            t->step = STEP_SKILLS;
            if (LabEntryList* list = entryList(children)) list->task.setSubstate(&list->task, LAB_LIST_RESUME);
            return;
        default:
            readPartner(s);
            // Panels 4 and 5 are left out because they carry messages and open only when one is
            // needed.
            for (int i = 0; i <= 3; i++) f.startFade(&p[i], 1);
            t->substate = SLOT_OPENING;
            return;
    }
}

void drawScreen(LabSlotScreen* s) {
    const PanelAnim* p = s->panels;
    int32_t d = s->depth;
    labDrawPanelFrame(&p[0], d, 1, 15, 0, 75, 0, 127, 0);
    labDrawPanelFrame(&p[0], d, 0, 31, 0, 75, 0, 127, 0);
    labDrawPanelFrame(&p[1], d, 0, 34, 146, 15, 320, 42, 0);
    labDrawPanelFrame(&p[2], d, 0, 32, 146, 81, 320, 92, 0);
    labDrawPanelFrame(&p[3], d, 0, 35, 146, 108, 320, 135, 0);
    labDrawPanelFrame(&p[4], d, 0, 37, 146, 176, 320, 190, 0);
    // Shares panel 4's rectangle but is drawn at the fixed depth 1, for the message that appears
    // while the entry list is still up.
    labDrawPanelFrame(&p[5], 1, 0, 37, 146, 176, 320, 190, 0);
}

}  // namespace

Task* STGVKLAB_createSlotScreen(Lab* lab) {
    LabSlotScreen* s = (LabSlotScreen*)createTask(STGVKLAB_updateSlotScreen, (int32_t)sizeof(LabSlotScreen),
                                                  LAB_SLOT_CHILDREN * (int32_t)sizeof(Task*));
    if (!s) return nullptr;
    s->lab = lab;
    s->layer = MENU_LAYER;
    s->depth = 6;
    return &s->task;
}

void STGVKLAB_updateSlotScreen(Task* task, Task** children) {
    LabSlotScreen* s = (LabSlotScreen*)task;
    switch (task->state) {
        case TASK_FIRST:
            // Durations must be in place before SLOT_READ starts the first fades.
            for (int i = 0; i < 6; i++) s->panels[i].duration = SLOT_PANEL_DURATIONS[i];
            slotCreateWindows(children);
            task->nextState(task);
            return;
        case TASK_RUNNING:
            runScreen(s, children);
            // runScreen may just have set TASK_DESTROY, in which case nothing more is drawn.
            if (task->state == TASK_RUNNING) drawScreen(s);
            return;
    }
}
