// The switch menu (the other party fighters with HP and MP, pair marks) and
// the switch-in menu (the form to come in with, the partner info panel, then
// the plain switch or the pair technique, whose raw MP both partners pay).
#include "battle/battle_mode/menu.h"
#include "engine/party.h"
#include "engine/sound.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"

namespace {

// Switch menu windows: the cursor, per row eight number windows and the
// name, then the no-one message.
enum { SW_CURSOR, SW_ROW_FIRST, SW_ROW_WINDOWS = 9, SW_MESSAGE = SW_ROW_FIRST + 2 * SW_ROW_WINDOWS, SW_CHILDREN };
// Switch-in menu windows.
enum {
    // The enum lays out the child array end to end: two cursors at 0 and 1, two info windows at 2
    // and 3, four names from 4, five choice windows from 8, four MP windows from 13, and 17 in
    // total. Widening one group shifts those after it, and the literal 5 and 4 in the loops below
    // must follow.
    IN_CURSOR,
    IN_TECH_CURSOR,
    IN_INFO,
    IN_NAMES = IN_INFO + 2,
    IN_CHOICES = IN_NAMES + 4,
    IN_MP = IN_CHOICES + 5,
    IN_CHILDREN = IN_MP + 4,
};
// These are offsets from IN_CHOICES. The first two double as rows of the second cursor, whose sel
// of 1 means the pair technique in confirmSwitchIn.
constexpr int32_t CHOICE_SWITCH = 0, CHOICE_PAIR = 1, CHOICE_MP_LABEL = 2, CHOICE_COST = 3, CHOICE_FORM_NAME = 4;
enum { PAIR_CHOSEN = 1, INFO_PAGES = 3 };

// A slot out of range falls back to fighter 0, so the result is never null, but a bad slot
// silently reads and writes the first fighter.
BattleFighter* playerFighter(int32_t slot) {
    return &FIGHTSTG_battle.state.fighters[0][slot >= 0 && slot < BATTLE_SLOTS ? slot : 0];
}

// Row 0 takes children 1 to 9 and row 1 takes 10 to 18, which leaves 19 for the message. A fighter
// with 0 HP keeps its row with a grey name, matching the refusal on confirm in
// FIGHTSTG_updateSwitchMenu.
void fillRow(Task** children, int32_t i, const BattleFighter* f, int32_t partner) {
    const int32_t base = SW_ROW_FIRST + i * SW_ROW_WINDOWS;
    const int32_t y = 78 + 32 * i, y2 = 92 + 32 * i;
    battleWindowText(battleWindow(children, base + 0, 3, 108, y), TEXT_BATTLE, 14);
    battleWindowNumber(battleWindow(children, base + 1, 3, 152, y), f->hp);
    battleWindowText(battleWindow(children, base + 2, 3, 153, y), TEXT_BATTLE, 16);
    battleWindowNumber(battleWindow(children, base + 3, 3, 187, y), f->maxHp);
    battleWindowText(battleWindow(children, base + 4, 3, 108, y2), TEXT_BATTLE, 13);
    battleWindowNumber(battleWindow(children, base + 5, 3, 152, y2), f->mp);
    battleWindowText(battleWindow(children, base + 6, 3, 153, y2), TEXT_BATTLE, 16);
    battleWindowNumber(battleWindow(children, base + 7, 3, 187, y2), f->maxMp);
    TextWindow* name = battleWindow(children, base + 8, 1, 36, 76 + 32 * i);
    // A negative partner has no stats to look up, so the name window is left without text.
    const PartnerStats* ps = partner >= 0 ? GAME.funcs.getPartnerStats(partner) : nullptr;
    if (name && ps) name->setString(name, ps->name, -1);
    if (name) name->setPalette(name, f->hp == 0 ? PALETTE_GREY : PALETTE_NORMAL);
}

// The palette steps through 0 to 4 and back to 0, moving on once more than 3 time units have
// passed since the last step. Both values live in the caller's menu so that the cycle carries over
// between frames.
void drawArrow(int32_t* arrowTime, int32_t* palette) {
    const int32_t now = GFX.funcs.getTime();
    if (now - *arrowTime > 3) {
        *arrowTime = now;
        *palette = *palette >= 4 ? 0 : *palette + 1;
    }
    battleDrawFrame(1, 10, 291, 208, 1, *palette);
}

// Runs when there is nobody to switch to. Confirm is the one way out and reports MENU_CANCELLED
// whatever canCancel says, since no slot can be given.
void runNobody(SwitchMenu* m, Task** children) {
    TextWindow* message = (TextWindow*)children[SW_MESSAGE];
    if (battlePadPressed() & MENU_PAD_CONFIRM) {
        SOUND.playSound(MENU_SOUND_CONFIRM);
        *m->result = MENU_CANCELLED;
        m->task.setState(&m->task, TASK_DESTROY);
        if (message) message->setVisible(message, 0);
        return;
    }
    // The arrow is skipped on the first pass and drawn from the second on, because the flag is set
    // after the test.
    if (m->arrowShown) drawArrow(&m->arrowTime, &m->arrowPalette);
    m->arrowShown = 1;
    battleDrawFrame(0, 49, 11, 188);
    if (message && !message->isVisible(message)) {
        battleWindowText(message, TEXT_BATTLE, 20);
        message->setVisible(message, 1);
    }
}

}  // namespace

// Gives the pair as a number counted from 1, so 0 can mean none and pair - 1 is the index looked
// up. The active fighter's own row names the pair, and it counts only if its id is among the forms
// of the other party member. The slots array of the menu is overwritten as scratch space on each
// call.
int32_t FIGHTSTG_getPairVaskrel(SwitchMenu* m, int32_t active, int32_t other) {
    const VaskrelData* row = GET_VASKREL(playerFighter(active)->id);
    const int32_t pair = row ? pcVaskrelPair(row) : 0;
    const int32_t n = battleFormSlots(GAME.funcs.getPartyMember(other), m->slots);
    if (n == 0 || pair == 0) return 0;
    const int32_t pairId = pcVaskrelRef(pair - 1)->id;
    for (int32_t i = 0; i < n; i++)
        if (m->slots[i] == pairId) return pair;
    return 0;
}

// The menu keeps both pointers and writes through them in later updates, so they must outlive it.
// The result reads MENU_OPEN until the player decides, and stays untouched if the task cannot be
// created.
SwitchMenu* FIGHTSTG_createSwitchMenu(int32_t* result, int32_t* line, int32_t canCancel) {
    SwitchMenu* m = (SwitchMenu*)createTask(FIGHTSTG_updateSwitchMenu, sizeof(SwitchMenu), SW_CHILDREN * sizeof(Task*));
    if (!m) return nullptr;
    m->result = result;
    m->line = line;
    m->canCancel = canCancel;
    *result = MENU_OPEN;
    return m;
}

void FIGHTSTG_updateSwitchMenu(Task* task, Task** children) {
    SwitchMenu* m = (SwitchMenu*)task;
    const BattleState& s = FIGHTSTG_battle.state;
    const int32_t active = s.active[0];
    if (task->state == TASK_FIRST) {
        m->count = 0;
        // The search stops at two fighters because the window layout has room for two rows. An id
        // of 0 marks an empty slot.
        for (int32_t slot = 0; slot < BATTLE_SLOTS && m->count < 2; slot++) {
            if (s.fighters[0][slot].id == 0 || slot == active) continue;
            // Pair marks are worked out only when the menu may be cancelled and the active fighter
            // is not temporary; otherwise the row stores 0 and gets no mark.
            m->pairs[m->count] =
                m->canCancel == 1 && playerFighter(active)->temporary == 0 ? FIGHTSTG_getPairVaskrel(m, active, slot) : 0;
            // Rows and slots differ: with slot 1 active and slots 0 and 2 filled, others becomes
            // 0, 2, so choosing row 1 reports slot 2.
            m->others[m->count++] = slot;
        }
        if (m->count == 0) {
            TextWindow* message = battleWindow(children, SW_MESSAGE, 1, 20, 194);
            if (message) message->setVisible(message, 0);
            task->setState(task, TASK_LEAVING);
            return;
        }
        // The layout is copied first, so setting the row count does not alter the shared one.
        CursorLayout layout = FIGHTSTG_switchCursor;
        layout.count = m->count;
        MenuCursor* cursor = FIGHTSTG_createCursor(&layout);
        children[SW_CURSOR] = (Task*)cursor;
        // The cursor starts on the line remembered by the caller, unless that row no longer
        // exists: a stored 1 with a single row left starts at 0.
        const int32_t row = *m->line;
        if (cursor) cursor->sel = row >= 0 && row < m->count ? row : 0;
        for (int32_t i = 0; i < m->count; i++)
            fillRow(children, i, playerFighter(m->others[i]), GAME.funcs.getPartyMember(m->others[i]));
        task->setState(task, TASK_RUNNING);
        return;
    }
    if (task->state == TASK_LEAVING) {
        runNobody(m, children);
        return;
    }
    MenuCursor* cursor = (MenuCursor*)children[SW_CURSOR];
    if (task->state != TASK_RUNNING || !cursor) return;
    for (int32_t row = 0; row < m->count; row++)
        if (m->pairs[row]) battleDrawFrame(0, 48, 90, 69 + 31 * row);
    const uint16_t pad = battlePadPressed();
    // With canCancel other than 1 the cancel button is ignored, and the player leaves only by
    // picking a fighter with HP.
    if (m->canCancel == 1 && (pad & MENU_PAD_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        *m->result = MENU_CANCELLED;
        task->setState(task, TASK_DESTROY);
    } else if (pad & MENU_PAD_CONFIRM) {
        SOUND.playSound(MENU_SOUND_CONFIRM);
        const int32_t row = cursor->sel >= 0 && cursor->sel < m->count ? cursor->sel : 0;
        // A fallen fighter cannot come in. The menu stays open with line and result unchanged,
        // though the confirm sound has already played.
        if (playerFighter(m->others[row])->hp == 0) return;
        *m->line = row;
        *m->result = m->others[row];
        task->setState(task, TASK_DESTROY);
        cursor->locked = 1;
    }
}

// ---- Switch-in menu ----

namespace {

// Windows not created yet are null and skipped, so this may be called before showChoices has ever
// run.
void hideChoices(Task** children) {
    for (int32_t i = 0; i < 5; i++)
        if (TextWindow* w = (TextWindow*)children[IN_CHOICES + i]) w->setVisible(w, 0);
    for (int32_t i = 0; i < 4; i++)
        if (TextWindow* w = (TextWindow*)children[IN_MP + i]) w->setVisible(w, 0);
}

// The texts are written only when showing; hiding just clears visibility. pickForm calls this on
// each idle frame, which brings the names back after a return from the choices.
void showNames(SwitchInMenu* m, Task** children, int32_t visible) {
    for (int32_t i = 0; i < m->count; i++) {
        TextWindow* w = battleWindow(children, IN_NAMES + i, 1, 187, 146 + 19 * i);
        if (!w) continue;
        if (visible) {
            const VaskrelData* row = GET_VASKREL(m->ids[i]);
            if (row) battleWindowText(w, TEXT_CREATURE_NAMES, pcVaskrelNameId(row));
        }
        w->setVisible(w, (uint8_t)visible);
    }
}

// Technique numbers count from 1 here: 5 reads entry 4, and 0 means no technique and costs
// nothing.
int32_t pairCost(int32_t tech) { return tech > 0 ? pcTechRef(tech - 1)->mp : 0; }

// Why a pair technique cannot be taken now: MP short, the kind-1
// restriction on either, the active partner asleep, or either without HP.
bool pairRefused(const SwitchInMenu* m, const BattleFighter* a, const BattleFighter* b) {
    const int32_t c = pairCost(m->tech);
    return a->mp < c || b->mp < c || ((a->flags | b->flags) & STATUS_RESTRICT_1) || (a->flags & STATUS_SLEEP) ||
           a->hp < 1 || b->hp < 1;
}

// The plain switch has its own restriction flag, separate from the one in pairRefused, so one
// choice can be grey while the other is open.
bool switchRefused(const BattleFighter* a, const BattleFighter* b) { return ((a->flags | b->flags) & STATUS_RESTRICT_0) != 0; }

// The grey palettes come from the same tests that confirmSwitchIn makes, so what looks refused is
// refused. Visibility is set again each time because hideChoices may have cleared it.
void showChoices(SwitchInMenu* m, Task** children) {
    const BattleFighter* a = battleActivePlayer();
    const BattleFighter* b = playerFighter(m->fighter);
    TextWindow* form = battleWindow(children, IN_CHOICES + CHOICE_FORM_NAME, 1, 171, 146);
    if (const VaskrelData* row = GET_VASKREL(m->ids[m->vaskrel])) battleWindowText(form, TEXT_CREATURE_NAMES, pcVaskrelNameId(row));
    battleWindowText(battleWindow(children, IN_CHOICES + CHOICE_SWITCH, 1, 187, 165), TEXT_BATTLE, 27,
                     switchRefused(a, b) ? PALETTE_GREY : PALETTE_NORMAL);
    int32_t shown[2] = {CHOICE_FORM_NAME, CHOICE_SWITCH};
    for (int32_t k : shown)
        if (TextWindow* w = (TextWindow*)children[IN_CHOICES + k]) w->setVisible(w, 1);
    // Without a pair technique the second row, its cost and the MP figures stay hidden.
    if (m->tech == 0) return;
    battleWindowText(battleWindow(children, IN_CHOICES + CHOICE_PAIR, 1, 187, 184), TEXT_BATTLE, 28,
                     pairRefused(m, a, b) ? PALETTE_GREY : PALETTE_NORMAL);
    battleWindowText(battleWindow(children, IN_CHOICES + CHOICE_MP_LABEL, 3, 270, 186), TEXT_BATTLE, 13);
    battleWindowNumber(battleWindow(children, IN_CHOICES + CHOICE_COST, 3, 307, 186), pairCost(m->tech));
    // These figures belong to the active fighter, not to the one coming in, although both must be
    // able to pay.
    battleWindowText(battleWindow(children, IN_MP + 0, 3, FIGHTSTG_mpWindowX[0], 57), TEXT_BATTLE, 13);
    battleWindowNumber(battleWindow(children, IN_MP + 1, 3, FIGHTSTG_mpWindowX[1], 57), a->mp);
    battleWindowText(battleWindow(children, IN_MP + 2, 3, FIGHTSTG_mpWindowX[2], 57), TEXT_BATTLE, 16);
    battleWindowNumber(battleWindow(children, IN_MP + 3, 3, FIGHTSTG_mpWindowX[3], 57), a->maxMp);
    for (int32_t k = CHOICE_PAIR; k <= CHOICE_COST; k++)
        if (TextWindow* w = (TextWindow*)children[IN_CHOICES + k]) w->setVisible(w, 1);
    for (int32_t i = 0; i < 4; i++)
        if (TextWindow* w = (TextWindow*)children[IN_MP + i]) w->setVisible(w, 1);
}

// The technique comes from the active fighter's row, and only if that row's pair is the chosen
// form; any other form gives 0. A temporary fighter returns early and leaves m->tech as it was.
void findPairTech(SwitchInMenu* m) {
    const BattleFighter* a = battleActivePlayer();
    if (a->temporary != 0) return;
    const VaskrelData* own = GET_VASKREL(a->id);
    const VaskrelData* chosen = GET_VASKREL(m->ids[m->vaskrel]);
    m->tech = own && chosen && pcVaskrelPair(own) == pcVaskrelRefOf(chosen) ? own->pairTech : 0;
}

// The answer packs the form id above four low bits: id 12 gives 192 for a plain switch and 193
// with PAIR_CHOSEN. A refusal returns before anything is paid or written, leaving the menu on the
// same choice.
void confirmSwitchIn(SwitchInMenu* m, Task** children, MenuCursor* choice) {
    SOUND.playSound(MENU_SOUND_CONFIRM);
    BattleFighter* a = battleActivePlayer();
    BattleFighter* b = playerFighter(m->fighter);
    const int32_t id = m->ids[m->vaskrel];
    if (choice->sel == 1) {
        // Only the pair variant takes a pair technique: the plain one (after a
        // knock-out) would spend MP on a choice its owner does not take.
        if (m->tech == 0 || !m->techResult || pairRefused(m, a, b)) return;
        // pairRefused has just shown that both have at least this much MP, so neither subtraction
        // can go below zero.
        const int32_t c = pairCost(m->tech);
        a->mp = (int16_t)(a->mp - c);
        b->mp = (int16_t)(b->mp - c);
        *m->result = (id << 4) + PAIR_CHOSEN;
        if (m->techResult) *m->techResult = m->tech;
    } else {
        if (switchRefused(a, b)) return;
        *m->result = id << 4;
    }
    // The task is not ended here: it stays in TASK_RUNNING and goes back to the form substate,
    // while the owner learns of the choice from the result no longer being MENU_OPEN.
    m->task.setSubstate(&m->task, 0);
    hideChoices(children);
    choice->locked = 1;
}

// Page buttons: both ways, wrapping over the three pages.
bool turnPage(SwitchInMenu* m, uint16_t pad) {
    if (pad & MENU_PAD_NEXT) {
        m->page = m->page >= INFO_PAGES - 1 ? 0 : m->page + 1;
    } else if (pad & MENU_PAD_PREV) {
        m->page = m->page <= 0 ? INFO_PAGES - 1 : m->page - 1;
    } else {
        // False tells the callers that no page was turned, and only then do they refresh their
        // windows for the frame.
        return false;
    }
    SOUND.playSound(MENU_SOUND_MOVE);
    return true;
}

void pickForm(SwitchInMenu* m, Task** children) {
    Task* task = &m->task;
    if (task->step == 0) {
        battleKillChild(children, IN_CURSOR);
        CursorLayout layout = FIGHTSTG_pairCursors[0];
        layout.count = m->count;
        MenuCursor* cursor = FIGHTSTG_createCursor(&layout);
        // The new cursor starts on the form already chosen. Otherwise updateInfoPage would see a
        // different sel and change the form when the player merely backs out of the choices.
        if (cursor) cursor->sel = m->vaskrel;
        children[IN_CURSOR] = (Task*)cursor;
        battleKillChild(children, IN_TECH_CURSOR);
        task->nextStep(task);
        return;
    }
    const uint16_t pad = battlePadPressed();
    if (pad & MENU_PAD_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        *m->result = MENU_CANCELLED;
        task->setState(task, TASK_DESTROY);
    } else if (pad & MENU_PAD_CONFIRM) {
        SOUND.playSound(MENU_SOUND_CONFIRM);
        // m->vaskrel is not set here. updateInfoPage still runs in this frame and copies the
        // cursor's row, so the cursor must stay alive until pickChoice replaces it on its first
        // step.
        task->setSubstate(task, 1);
        showNames(m, children, 0);
        if (MenuCursor* cursor = (MenuCursor*)children[IN_CURSOR]) cursor->locked = 1;
    } else if (!turnPage(m, pad)) {
        showNames(m, children, 1);
        hideChoices(children);
    }
}

// The first step builds the cursor and returns, so the press that confirmed the form is not read
// again as a choice. The technique must be found before the cursor, as it decides between one and
// two rows.
void pickChoice(SwitchInMenu* m, Task** children) {
    Task* task = &m->task;
    if (task->step == 0) {
        findPairTech(m);
        CursorLayout layout = FIGHTSTG_pairCursors[1];
        layout.count = m->tech != 0 ? 2 : 1;
        battleKillChild(children, IN_TECH_CURSOR);
        children[IN_TECH_CURSOR] = (Task*)FIGHTSTG_createCursor(&layout);
        battleKillChild(children, IN_CURSOR);
        task->nextStep(task);
        return;
    }
    battleDrawFrame(0, 43, 167, 143);
    if (m->tech != 0) {
        battleDrawFrame(0, 2, 167, 184);
        battleDrawFrame(0, 41, 163, 33);
    }
    MenuCursor* choice = (MenuCursor*)children[IN_TECH_CURSOR];
    const uint16_t pad = battlePadPressed();
    if (pad & MENU_PAD_CONFIRM) {
        if (choice) confirmSwitchIn(m, children, choice);
    } else if (pad & MENU_PAD_CANCEL) {
        // Cancel here goes back to the list of forms and leaves the result open; only cancel in
        // pickForm closes the menu.
        SOUND.playSound(MENU_SOUND_CANCEL);
        task->setSubstate(task, 0);
        hideChoices(children);
    } else if (!turnPage(m, pad)) {
        showNames(m, children, 0);
        showChoices(m, children);
    }
}

void updateInfoPage(SwitchInMenu* m, Task** children) {
    const MenuCursor* cursor = (const MenuCursor*)children[IN_CURSOR];
    bool changed = m->shownPage != m->page;
    // A page turn skips this test, so a cursor move in the same frame is picked up on the next
    // one. With no form cursor the chosen form stays as it is.
    if (!changed && cursor && cursor->sel != m->vaskrel) {
        m->vaskrel = cursor->sel;
        changed = true;
    }
    if (!changed) return;
    m->shownPage = m->page;
    battleSwapPartnerInfo(children, IN_INFO, IN_INFO + 1, m->partner, m->page, m->vaskrel);
}

SwitchInMenu* createSwitchIn(int32_t* result, int32_t* techResult) {
    SwitchInMenu* m = (SwitchInMenu*)createTask(FIGHTSTG_updateSwitchInMenu, sizeof(SwitchInMenu), IN_CHILDREN * sizeof(Task*));
    if (!m) return nullptr;
    m->result = result;
    m->techResult = techResult;
    // The result is also an input: on entry it holds the slot of the fighter coming in, so it must
    // be read before MENU_OPEN overwrites it. A slot out of range gives partner -1.
    m->fighter = *result;
    m->partner = m->fighter >= 0 && m->fighter < BATTLE_SLOTS ? GAME.funcs.getPartyMember(m->fighter) : -1;
    *result = MENU_OPEN;
    return m;
}

}  // namespace

// Label, current MP, separator and maximum keep the spacing of a fillRow line, moved right by 64:
// 108, 152, 153, 187 become 172, 216, 217, 251.
const int32_t FIGHTSTG_mpWindowX[4] = {172, 216, 217, 251};

SwitchInMenu* FIGHTSTG_createSwitchInMenu(int32_t* result) { return createSwitchIn(result, nullptr); }
// The technique is written only when the pair choice is confirmed, so the caller should read it
// only when the result carries PAIR_CHOSEN.
SwitchInMenu* FIGHTSTG_createPairSwitchMenu(int32_t* result, int32_t* techResult) { return createSwitchIn(result, techResult); }

void FIGHTSTG_updateSwitchInMenu(Task* task, Task** children) {
    SwitchInMenu* m = (SwitchInMenu*)task;
    if (task->state == TASK_FIRST) {
        m->count = battleOfferedForms(m->partner, m->ids, m->slots);
        // No page has the number -1, so the first updateInfoPage is sure to fill the panel.
        m->shownPage = -1;
        task->setState(task, TASK_RUNNING);
    }
    if (task->state != TASK_RUNNING) return;
    if (task->substate == 0)
        pickForm(m, children);
    else
        pickChoice(m, children);
    // The state is tested again because a cancel in pickForm may just have ended the task, and the
    // panel should not be rebuilt then.
    if (task->state == TASK_RUNNING) updateInfoPage(m, children);
}
