// The form change menu (the partner's base form and form slots, the current
// form greyed, the info panel with three wrapping pages) and the confused
// row (command words shuffled from eight; a won confusion test shows a
// confused message of the picked word and costs the turn).
#include "battle/battle_mode/menu.h"
#include "battle/battle_mode/message.h"
#include "engine/party.h"
#include "engine/random.h"
#include "engine/sound.h"
#include "pc/ext_tables.h"
#include "pc/state_scope.h"

namespace {

// Runs two battle menus as tasks that report through the caller's result pointer: creation writes
// MENU_OPEN there, and the closing step replaces it with the outcome. The form menu reads the pad,
// turns pages or takes a form, and swaps the info panel when the page or cursor row has changed.
// The confused menu shuffles its words, takes a pick and tests for confusion. If the test is won,
// it clears its children, waits for the word slots to empty, then shows a message in them and ends
// on confirm.
enum { VM_CURSOR, VM_NAMES, VM_INFO = 5, VM_CHILDREN = 7, INFO_PAGES = 3 };
// The line slots serve twice: first for the command words, later for the speaker and message
// windows, which take the first two.
enum { CF_CURSOR, CF_LINES, CF_CHILDREN = CF_LINES + COMMAND_ROWS };
enum { CONFUSED_WORD_TEXT = 107, SPEAKER_TEXT = 22, LINE_INTERVAL = 3 };

// Fighter state is indexed by party place, not by partner, so the partner's place is looked up
// first. A partner outside the party gets no names drawn.
void showVaskvolveNames(VaskvolveMenu* m, Task** children) {
    int32_t place = -1;
    for (int32_t i = 0; i < BATTLE_SLOTS && place < 0; i++)
        if (GAME.funcs.getPartyMember(i) == m->partner) place = i;
    if (place < 0) return;
    const BattleFighter& f = FIGHTSTG_battle.state.fighters[0][place];
    for (int32_t i = 0; i < m->count; i++) {
        // Rows lie 19 apart, so the second name sits at 146 + 19 = 165.
        TextWindow* w = battleWindow(children, VM_NAMES + i, 1, 187, 146 + 19 * i);
        const VaskrelData* row = GET_VASKREL(m->ids[i]);
        // A form without a row keeps its window but gets no text. The rows below do not move up,
        // so window order still matches the cursor's index into ids.
        if (!row) continue;
        battleWindowText(w, TEXT_CREATURE_NAMES, pcVaskrelNameId(row),
                         m->ids[i] == battleCurrentForm(&f) ? PALETTE_GREY : PALETTE_NORMAL);
    }
}

}  // namespace

// The result works both ways: on entry it holds the partner, on exit the menu's state. If the task
// can't be created, it keeps the partner.
VaskvolveMenu* FIGHTSTG_createVaskvolveMenu(int32_t* result) {
    VaskvolveMenu* m = (VaskvolveMenu*)createTask(FIGHTSTG_updateVaskvolveMenu, sizeof(VaskvolveMenu), VM_CHILDREN * sizeof(Task*));
    if (!m) return nullptr;
    m->result = result;
    // Must be read before the next statement overwrites the same integer with MENU_OPEN.
    m->partner = *result;
    *result = MENU_OPEN;
    return m;
}

void FIGHTSTG_updateVaskvolveMenu(Task* task, Task** children) {
    VaskvolveMenu* m = (VaskvolveMenu*)task;
    if (task->state == TASK_FIRST) {
        m->count = battleOfferedForms(m->partner, m->ids, m->slots);
        // A copy, so that setting the row count leaves the shared layout as it was.
        CursorLayout layout = FIGHTSTG_changeCursor;
        layout.count = m->count;
        children[VM_CURSOR] = (Task*)FIGHTSTG_createCursor(&layout);
        children[VM_INFO] = (Task*)FIGHTSTG_createPartnerInfo(m->partner, m->page, 0);
        showVaskvolveNames(m, children);
        // No valid row is -1, so the first running pass sees a change and brings the panel in line
        // with the cursor.
        m->sel = -1;
        task->setState(task, TASK_RUNNING);
        return;
    }
    MenuCursor* cursor = (MenuCursor*)children[VM_CURSOR];
    if (task->state != TASK_RUNNING || !cursor) return;
    const uint16_t pad = battlePadPressed();
    const int32_t page = m->page;
    // Page turns come first: confirm and cancel pressed in the same frame are ignored. Pages wrap,
    // so next goes 0, 1, 2, 0.
    if (pad & MENU_PAD_NEXT) {
        m->page = m->page >= INFO_PAGES - 1 ? 0 : m->page + 1;
        SOUND.playSound(MENU_SOUND_MOVE);
    } else if (pad & MENU_PAD_PREV) {
        m->page = m->page <= 0 ? INFO_PAGES - 1 : m->page - 1;
        SOUND.playSound(MENU_SOUND_MOVE);
    } else {
        bool chosen = false;
        if (pad & MENU_PAD_CONFIRM) {
            SOUND.playSound(MENU_SOUND_CONFIRM);
            // A cursor outside the offered forms counts as row 0, so ids is never read past count.
            const int32_t row = cursor->sel >= 0 && cursor->sel < m->count ? cursor->sel : 0;
            // Picking the form already in use plays the sound but leaves the menu open.
            if (m->ids[row] != battleCurrentForm(battleActivePlayer())) {
                *m->result = m->ids[row];
                task->setState(task, TASK_DESTROY);
                cursor->locked = 1;
                chosen = true;
            }
        }
        // The chosen flag keeps a cancel pressed together with confirm from overwriting the picked
        // form.
        if (!chosen && (pad & MENU_PAD_CANCEL)) {
            *m->result = MENU_CANCELLED;
            task->setState(task, TASK_DESTROY);
            SOUND.playSound(MENU_SOUND_CANCEL);
        }
    }
    bool changed = m->page != page;
    if (cursor->sel != m->sel) {
        changed = true;
        m->sel = cursor->sel;
    }
    // The panel has two neighbouring child slots, 5 and 6, for the swap to work with.
    if (changed) battleSwapPartnerInfo(children, VM_INFO, VM_INFO + 1, m->partner, m->page, cursor->sel);
}

// ---- Confused menu ----

PC_SCOPE_DATA(fightstg) int16_t FIGHTSTG_confusedLines[CONFUSED_WORDS] = {7, 1, 0, 3, 2, 5, 4, 6};

// Two rows in a line belong to one word: word w uses rows 2w and 2w + 1, so word 7 ends at row 15.
const ConfusedMessage FIGHTSTG_confusedMessages[CONFUSED_MESSAGES] = {
    {1, 115},  {2, 116},  {3, 117},  {4, 118},  {5, 119},  {6, 120},  {7, 121},  {8, 122},
    {9, 123}, {10, 124}, {11, 125}, {12, 126}, {13, 127}, {14, 128}, {15, 129}, {16, 130},
};

namespace {

// Builds both windows hidden; stepMessage reveals them one at a time. The started flag is what
// lets its first substate move on.
void showConfusedMessage(ConfusedMenu* m, Task** children, int32_t index) {
    m->started = 1;
    TextWindow* speaker = battleWindow(children, CF_LINES, 1, 20, 194);
    TextWindow* words = battleWindow(children, CF_LINES + 1, 1, 20, 208);
    battleWindowText(speaker, TEXT_BATTLE, SPEAKER_TEXT);
    const int32_t partner = battleActivePartner();
    const PartnerStats* ps = partner >= 0 ? GAME.funcs.getPartnerStats(partner) : nullptr;
    if (speaker && ps) speaker->setSubString(speaker, ps->name, -1, 1);
    const int32_t row = index >= 0 && index < CONFUSED_MESSAGES ? index : 0;
    battleWindowText(words, TEXT_BATTLE, FIGHTSTG_confusedMessages[row].text);
    m->lineCount = 2;
    if (speaker) speaker->setVisible(speaker, 0);
    if (words) words->setVisible(words, 0);
}

// The menu's own message box: lines revealed 3 units apart, the arrow, then
// a confirm ends the menu.
void stepMessage(ConfusedMenu* m, Task** children) {
    battleDrawMessageFrame(m->showArrow, &m->arrowPalette, &m->arrowTime);
    Task* task = &m->task;
    switch (task->substate) {
        case 0:
            if (m->started) task->setSubstate(task, 1);
            return;
        case 1: {
            // The wait is timed from the moment this line is revealed.
            m->time = GFX.funcs.getTime();
            m->delay = LINE_INTERVAL;
            TextWindow* w = m->line >= 0 && m->line < 2 ? (TextWindow*)children[CF_LINES + m->line] : nullptr;
            if (w) w->setVisible(w, 1);
            task->setSubstate(task, 2);
            return;
        }
        case 2:
            // A difference of 3 still waits; the step moves on once it exceeds the delay.
            if (GFX.funcs.getTime() - m->time <= m->delay) return;
            // With two lines, going from 0 to 1 returns to reveal the second, and going from 1 to
            // 2 falls through to the arrow.
            if (++m->line < m->lineCount) {
                task->setSubstate(task, 1);
                return;
            }
            m->showArrow = 1;
            task->setSubstate(task, 3);
            return;
        default:
            if (!(battlePadPressed() & MENU_PAD_CONFIRM)) return;
            SOUND.playSound(MENU_SOUND_CONFIRM);
            m->showArrow = 0;
            task->setState(task, TASK_DESTROY);
            *m->result = 1;
            return;
    }
}

}  // namespace

// The view and camera tasks belong to the caller and are kept as plain pointers, so they must stay
// valid until a won test ends them.
ConfusedMenu* FIGHTSTG_createConfusedMenu(int32_t* result, Task* partnerView, Task* shotCamera) {
    ConfusedMenu* m = (ConfusedMenu*)createTask(FIGHTSTG_updateConfusedMenu, sizeof(ConfusedMenu), CF_CHILDREN * sizeof(Task*));
    if (!m) return nullptr;
    m->result = result;
    m->partnerView = partnerView;
    m->shotCamera = shotCamera;
    *result = MENU_OPEN;
    return m;
}

void FIGHTSTG_updateConfusedMenu(Task* task, Task** children) {
    ConfusedMenu* m = (ConfusedMenu*)task;
    if (task->state == TASK_FIRST) {
        MenuCursor* cursor = FIGHTSTG_createCursor(&FIGHTSTG_confusedCursor);
        if (cursor) cursor->sel = m->firstLine;
        children[CF_CURSOR] = (Task*)cursor;
        // Swapping entries in place keeps the array a permutation of the eight words, so none is
        // lost or doubled.
        for (int32_t i = 0; i < CONFUSED_WORDS; i++) {
            // The unsigned cast keeps a negative random number from giving a negative index.
            const int32_t j = (int32_t)((uint32_t)RANDOM.next() % CONFUSED_WORDS);
            const int16_t swap = FIGHTSTG_confusedLines[i];
            FIGHTSTG_confusedLines[i] = FIGHTSTG_confusedLines[j];
            FIGHTSTG_confusedLines[j] = swap;
        }
        // The first COMMAND_ROWS entries of the shuffled order get windows, so a cursor row is
        // also an index into that order.
        if (!children[CF_LINES])
            for (int32_t i = 0; i < COMMAND_ROWS; i++)
                battleWindowText(battleWindow(children, CF_LINES + i, 1, 36, 109 + 19 * i), TEXT_BATTLE,
                                 CONFUSED_WORD_TEXT + FIGHTSTG_confusedLines[i]);
        task->setState(task, TASK_RUNNING);
        return;
    }
    if (task->state == TASK_LEAVING) {
        stepMessage(m, children);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    if (task->substate == 0) {
        MenuCursor* cursor = (MenuCursor*)children[CF_CURSOR];
        if (!cursor || !(battlePadPressed() & MENU_PAD_CONFIRM)) return;
        SOUND.playSound(MENU_SOUND_CONFIRM);
        // The cursor is locked before the test, so it can't move once the pick is made.
        cursor->locked = 1;
        // A failed test reports 0 and ends the menu; the picked word plays no part.
        if (!FIGHTSTG_battleFuncs.testConfusion(SIDE_PLAYER)) {
            *m->result = 0;
            task->setState(task, TASK_DESTROY);
            return;
        }
        // Saved now because the cursor is destroyed just below, while the message is chosen in a
        // later call.
        m->picked = cursor->sel >= 0 && cursor->sel < COMMAND_ROWS ? cursor->sel : 0;
        for (int32_t i = 0; i < CF_CHILDREN; i++)
            if (children[i]) children[i]->setState(children[i], TASK_DESTROY);
        // The controller's partner view and shot camera end now; it makes
        // them again when next needed.
        if (m->partnerView) m->partnerView->setState(m->partnerView, TASK_DESTROY);
        if (m->shotCamera) m->shotCamera->setState(m->shotCamera, TASK_DESTROY);
        task->setSubstate(task, 1);
        return;
    }
    // Both slots must read null before the message windows can take them over.
    if (children[CF_LINES] || children[CF_LINES + 1]) return;
    // The random bit chooses between the word's two rows: word 3 gives row 6 or 7, which is text
    // 121 or 122.
    showConfusedMessage(m, children, 2 * FIGHTSTG_confusedLines[m->picked] + (RANDOM.next() & 1));
    task->setState(task, TASK_LEAVING);
}
