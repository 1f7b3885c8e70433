// The battle message box: the pages of the 22 message types, the list
// message over the fighters a filter picks, follow-up pages queued behind a
// confirm, the revealing of its two lines, the page arrow and the closing.
#include "battle/battle_mode/message.h"

#include <cstring>

#include "battle/battle_mode/battle.h"
#include "battle/battle_mode/menu.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/sound.h"
#include "engine/text.h"
#include "engine/text_window.h"

namespace {

enum {
    LINE_X = 20,
    LINE_Y = 194,
    LINE_STEP = 14,
    SPEAKER_TEXT = 22,
    TECH_TEXT = 9,
    USED_TECH_TEXT = 10,
    DAMAGE_TEXT = 11,
    NUMBER_TEXT = 34,
    HITS_TEXT = 35,
    STARTLED_TEXT = 37,
    ITEM_FOUND_TEXT = 38,
    RECOVERED_TEXT = 39,
    NONE_FOUND_TEXT = 47,
    FORM_TEXT = 55,
    KIND_TEXT = 73,
    APPEARS_TEXT = 78,
    APPEARS_NAME_TEXT = 79,
    HEALTH_TEXT = 85,
    LAST_TECH_TEXT = 140,
    SWITCHED_NUMBER_TEXT = 143,
    ARROW_FRAME = 10,
    ARROW_X = 291,
    ARROW_Y = 208,
    ARROW_ROWS = 5,
    BOX_FRAME = 49,
    BOX_X = 11,
    BOX_Y = 188,
};

// Line 1 of the list message by filter; filters outside 1-9 list the wounded.
const int32_t LIST_TEXTS[10] = {34, 40, 41, 42, 44, 45, 46, 48, 49, 50};

// The cast relies on the task being the first member of the box.
BattleMessageBox* boxOf(Task* task) { return reinterpret_cast<BattleMessageBox*>(task); }
TextWindow* line(Task** children, int32_t i) { return (TextWindow*)children[i]; }
// Folds any nonzero side to 1, so the result can index the two-sided battle arrays.
int32_t sideOf(int32_t side) { return side ? 1 : 0; }

// A follow-up's value: queue cells outside the queue read 0.
int32_t queued(const BattleMessageBox* box, int32_t index) {
    return index >= 0 && index < MESSAGE_QUEUE ? box->queue[index] : 0;
}

void setEntry(TextWindow* w, int32_t base, int32_t entry) { battleWindowText(w, base, entry); }

// A named text entry into insertion slot `slot`; a missing entry leaves it.
void setNamed(TextWindow* w, int32_t base, int32_t entry, int32_t slot) {
    if (!w) return;
    if (const uint8_t* s = getGameString(base, entry)) w->setSubString(w, s, -1, slot);
}

void setNumber(TextWindow* w, int32_t slot, int32_t value) {
    if (w) w->setNumber(w, (uint32_t)slot, value);
}

// The name of fighter (side, slot) into insertion slot `into` of `w`: a
// partner's own name string, or an enemy's creature name from its battle
// table record. A slot outside the side names nobody.
void setFighterName(TextWindow* w, int32_t side, int32_t slot, int32_t into) {
    if (!w || slot < 0 || slot >= BATTLE_SLOTS) return;
    if (side == 0) {
        const int32_t partner = GAME.funcs.getPartyMember(slot);
        const PartnerStats* ps = partner >= 0 ? GAME.funcs.getPartnerStats(partner) : nullptr;
        if (!ps) return;
        // A name from a save may fill its field without an end.
        char name[sizeof ps->name + 1] = {};
        memcpy(name, ps->name, sizeof ps->name);
        w->setSubString(w, name, -1, into);
        return;
    }
    const BattleTableEntry* entry = FIGHTSTG_battleTableFunc(FIGHTSTG_battle.state.fighters[1][slot].id);
    if (entry) setNamed(w, TEXT_CREATURE_NAMES, entry->nameId, into);
}

// Line 0 as the speaker line naming fighter (side, slot).
void FIGHTSTG_setMessageName(Task** children, int32_t side, int32_t slot) {
    // The template goes in first, then the name fills its insertion slot 1.
    setEntry(line(children, 0), TEXT_BATTLE, SPEAKER_TEXT);
    setFighterName(line(children, 0), side, slot, 1);
}
void speakActive(Task** children, int32_t side) {
    FIGHTSTG_setMessageName(children, side, FIGHTSTG_battle.state.active[sideOf(side)]);
}

bool passes(const BattleFighter& f, int32_t filter) {
    // An id of 0 marks an empty slot, which passes no filter, not even 6.
    if (f.id == 0) return false;
    switch (filter) {
        case 1: return f.hp > 0 && (f.flags & STATUS_POISON);
        case 2: return f.hp > 0 && (f.flags & STATUS_PARALYSIS);
        case 3: return f.hp > 0 && (f.flags & STATUS_CONFUSION);
        case 4: return f.hp > 0 && (f.flags & STATUS_ALL);
        case 5: return f.hp == 0;
        case 6: return true;
        // These three share one test and differ only in the text that LIST_TEXTS gives them: 48,
        // 49 and 50.
        case 7:
        case 8:
        case 9: return f.hp > 0;
        // The wounded are alive but below full health: 40 of 100 passes, 100 of 100 and 0 of 100
        // do not.
        default: return f.hp > 0 && f.hp < f.maxHp;
    }
}

// Folds unknown filters to 0, so the result is always a valid index into the ten LIST_TEXTS.
int32_t listFilter(int32_t filter) { return filter >= 1 && filter <= 9 ? filter : 0; }

// The list message: line 0 names the fighters found, or says none was.
void FIGHTSTG_showFightersMessage(BattleMessageBox* box, Task** children, int32_t side, int32_t filter,
                                  int32_t number) {
    // The search comes first, because the number found decides the text, the names and the line
    // count.
    FIGHTSTG_findFighters(box, side, filter);
    TextWindow* top = line(children, 0);
    if (box->foundCount == 0) {
        setEntry(top, TEXT_BATTLE, NONE_FOUND_TEXT);
        box->count = 1;
        return;
    }
    // The texts for one, two or three names are consecutive entries: one fighter found gives 22,
    // two give 23, three give 24. Each name goes into the insertion slot of its rank, from 1.
    setEntry(top, TEXT_BATTLE, SPEAKER_TEXT - 1 + box->foundCount);
    for (int32_t k = 0; k < box->foundCount; k++) setFighterName(top, side, box->found[k], 1 + k);
    const int32_t f = listFilter(filter);
    setEntry(line(children, 1), TEXT_BATTLE, LIST_TEXTS[f]);
    // Only the text for filter 0 is given the number.
    if (f == 0) setNumber(line(children, 1), 1, number);
    box->count = 2;
}

// Fills the lines of one page; false for a type that has none.
bool fillPage(BattleMessageBox* box, Task** children, int32_t type, const int32_t* d) {
    // `d` must hold three values, whose meaning depends on the type; types 11 and 21 ignore it and
    // read the queue instead. A type without a page returns false and leaves the lines and `count`
    // as they were.
    TextWindow* bottom = line(children, 1);
    switch (type) {
        case 1:
            // The value is itself the text entry, and the page has a single line.
            setEntry(line(children, 0), TEXT_BATTLE, d[0]);
            box->count = 1;
            return true;
        case 2:
            speakActive(children, d[1]);
            setEntry(bottom, TEXT_BATTLE, d[0]);
            break;
        case 3:
        case 5:
            speakActive(children, d[0]);
            setEntry(bottom, TEXT_BATTLE, type == 3 ? TECH_TEXT : USED_TECH_TEXT);
            setNamed(bottom, TEXT_TECH_NAMES, d[1], 1);
            break;
        case 4:
        case 20:
            speakActive(children, d[0]);
            setEntry(bottom, TEXT_BATTLE, DAMAGE_TEXT);
            setNumber(bottom, 1, d[1]);
            if (type == 20) {
                // Queues a second page for the opposite side with the same number. Cells are
                // filled from 1 because a confirm advances `next` before it reads, so a `next` of
                // 0 leads to cell 1.
                box->queue[1] = 21;
                box->queue[2] = d[0] == 0 ? SIDE_ENEMY : SIDE_PLAYER;
                box->queue[3] = d[1];
            }
            break;
        case 6:
            speakActive(children, d[0]);
            setEntry(bottom, TEXT_BATTLE, STARTLED_TEXT);
            break;
        case 7:
            FIGHTSTG_setMessageName(children, d[1], d[2]);
            setEntry(bottom, TEXT_BATTLE, d[0]);
            break;
        case 8:
            speakActive(children, d[0]);
            setEntry(bottom, TEXT_BATTLE, NUMBER_TEXT);
            setNumber(bottom, 1, d[1]);
            break;
        case 9:
            FIGHTSTG_showFightersMessage(box, children, d[0], d[1], d[2]);
            // Returns early because the list message sets `count` itself, to 1 when nobody was
            // found.
            return true;
        case 10:
            FIGHTSTG_setMessageName(children, d[0], d[1]);
            setEntry(bottom, TEXT_BATTLE, RECOVERED_TEXT);
            // Queues the number page behind this one: its type, then the side, slot and number it
            // will read.
            box->queue[1] = 11;
            box->queue[2] = d[0];
            box->queue[3] = d[1];
            box->queue[4] = d[2];
            break;
        case 11:
            // On arrival `next` points at the cell holding 11. If that is cell 1, the side, slot
            // and number come from cells 2, 3 and 4.
            FIGHTSTG_setMessageName(children, queued(box, box->next + 1), queued(box, box->next + 2));
            setEntry(bottom, TEXT_BATTLE, NUMBER_TEXT);
            setNumber(bottom, 1, queued(box, box->next + 3));
            // Leaves `next` on the last cell used, so the confirm after this page looks at cell 5
            // for another type.
            box->next += 3;
            break;
        case 12:
            speakActive(children, d[0]);
            setEntry(bottom, TEXT_BATTLE, FORM_TEXT);
            setNamed(bottom, TEXT_CREATURE_NAMES, d[1], 1);
            break;
        case 13:
            setEntry(line(children, 0), TEXT_BATTLE, APPEARS_TEXT);
            setEntry(bottom, TEXT_BATTLE, APPEARS_NAME_TEXT);
            setNamed(bottom, TEXT_CREATURE_NAMES, d[0], 1);
            break;
        case 14:
            speakActive(children, d[0]);
            setEntry(bottom, TEXT_BATTLE, TECH_TEXT);
            // The same template as for techs, here filled with an item name.
            setNamed(bottom, TEXT_ITEM_NAMES, d[1], 1);
            break;
        case 15:
            FIGHTSTG_setMessageName(children, d[0], d[1]);
            setEntry(bottom, TEXT_BATTLE, HEALTH_TEXT);
            setNumber(bottom, 1, d[2]);
            break;
        case 16: {
            speakActive(children, d[0]);
            setEntry(bottom, TEXT_BATTLE, HITS_TEXT);
            setNumber(bottom, 1, d[1]);
            setNumber(bottom, 2, d[2]);
            // The product is worked out wide so that no pair of values overflows.
            const int64_t total = (int64_t)d[1] * d[2];
            // Results beyond 32 bits are clamped: 70000 hits of 40000 would make 2800000000 and
            // show as 2147483647.
            setNumber(bottom, 3, total > INT32_MAX ? INT32_MAX : total < INT32_MIN ? INT32_MIN : (int32_t)total);
            break;
        }
        case 17:
            setEntry(line(children, 0), TEXT_BATTLE, ITEM_FOUND_TEXT);
            setEntry(bottom, TEXT_BATTLE, TECH_TEXT);
            setNamed(bottom, TEXT_ITEM_NAMES, d[0], 1);
            break;
        case 18:
            speakActive(children, d[0]);
            // The third value only picks the template; the number shown is the same either way.
            setEntry(bottom, TEXT_BATTLE, d[2] != 0 ? SWITCHED_NUMBER_TEXT : NUMBER_TEXT);
            setNumber(bottom, 1, d[1]);
            break;
        case 19:
            speakActive(children, d[0]);
            // The value is an offset into consecutive entries, so 2 selects entry 75.
            setEntry(bottom, TEXT_BATTLE, KIND_TEXT + d[1]);
            break;
        case 21:
            speakActive(children, queued(box, box->next + 1));
            setEntry(bottom, TEXT_BATTLE, NUMBER_TEXT);
            setNumber(bottom, 1, queued(box, box->next + 2));
            // As with type 11, but with two values: from cell 1 it reads cells 2 and 3 and stops
            // on 3.
            box->next += 2;
            break;
        case 22:
            setEntry(line(children, 0), TEXT_BATTLE, LAST_TECH_TEXT);
            setEntry(bottom, TEXT_BATTLE, TECH_TEXT);
            setNamed(bottom, TEXT_TECH_NAMES, d[0], 1);
            break;
        default:
            return false;
    }
    box->count = 2;
    return true;
}

}  // namespace

Task* FIGHTSTG_createMessage() {
    BattleMessageBox* box = (BattleMessageBox*)createTask(FIGHTSTG_updateMessage, sizeof(BattleMessageBox),
                                                          MESSAGE_LINES * sizeof(Task*));
    if (!box) return nullptr;
    // The step function also calls through `show` for follow-up pages, so the pointer must be set
    // before the task runs.
    box->show = FIGHTSTG_showMessage;
    box->finish = FIGHTSTG_finishMessage;
    return &box->task;
}

void FIGHTSTG_showMessage(Task* task, int32_t type, const int32_t* values) {
    if (!task) return;
    BattleMessageBox* box = boxOf(task);
    Task** children = task->children;
    // Until this is set, the step function leaves the box waiting and reveals nothing.
    box->started = 1;
    // The windows are created by the first message and reused by later ones.
    for (int32_t i = 0; i < MESSAGE_LINES; i++) battleWindow(children, i, 1, LINE_X, LINE_Y + LINE_STEP * i);
    box->shown = 0;
    const int32_t none[3] = {0, 0, 0};
    // Null values are replaced by three zeros; follow-up pages are shown this way, as their values
    // lie in the queue.
    fillPage(box, children, type, values ? values : none);
    // Both lines start hidden, and the step function uncovers them one at a time.
    for (int32_t i = 0; i < MESSAGE_LINES; i++)
        if (TextWindow* w = line(children, i)) w->setVisible(w, 0);
}

void FIGHTSTG_finishMessage(Task* task) {
    if (!task) return;
    BattleMessageBox* box = boxOf(task);
    // The substate first: setting it clears `step`.
    task->setSubstate(task, MESSAGE_CLOSING);
    box->showArrow = 0;
    // In the closing substate `step` holds the start time, against which the wait is measured.
    task->step = GFX.funcs.getTime();
}

// Stores slot numbers in ascending order and starts afresh on each call. An unknown filter
// searches for the wounded.
void FIGHTSTG_findFighters(BattleMessageBox* box, int32_t side, int32_t filter) {
    box->foundCount = 0;
    for (int32_t slot = 0; slot < BATTLE_SLOTS; slot++)
        if (passes(FIGHTSTG_battle.state.fighters[sideOf(side)][slot], listFilter(filter)))
            box->found[box->foundCount++] = slot;
}

// The caller owns the arrow's palette row and time, which lets them persist between frames.
// Neither is touched while the arrow is off.
void battleDrawMessageFrame(int32_t showArrow, int32_t* arrowPalette, int32_t* arrowTime) {
    if (showArrow == 1) {
        const int32_t now = GFX.funcs.getTime();
        // The palette moves on once at least four time units have passed, running through rows 0
        // to 4 and back to 0.
        if (now - *arrowTime > 3) {
            *arrowTime = now;
            *arrowPalette = *arrowPalette + 1 >= ARROW_ROWS ? 0 : *arrowPalette + 1;
        }
        battleDrawFrame(1, ARROW_FRAME, ARROW_X, ARROW_Y, 1, *arrowPalette);
    }
    battleDrawFrame(0, BOX_FRAME, BOX_X, BOX_Y);
}

void FIGHTSTG_drawMessageBox(BattleMessageBox* box) {
    battleDrawMessageFrame(box->showArrow, &box->arrowPalette, &box->arrowTime);
}

// Takes one substate per update: reveal a line, wait, repeat for the next line, then show the
// arrow and wait for a confirm. The confirm either starts a queued page or destroys the task.
void FIGHTSTG_stepMessage(BattleMessageBox* box, Task** children) {
    Task* task = &box->task;
    const int32_t now = GFX.funcs.getTime();
    switch (task->substate) {
        case MESSAGE_REVEAL: {
            box->shownTime = now;
            box->interval = MESSAGE_INTERVAL;
            // The range check guards the child array, and a window that could not be created is
            // passed over while the timing goes on.
            TextWindow* w = box->shown >= 0 && box->shown < MESSAGE_LINES ? line(children, box->shown) : nullptr;
            if (w) w->setVisible(w, 1);
            task->setSubstate(task, MESSAGE_REVEAL_WAIT);
            return;
        }
        case MESSAGE_REVEAL_WAIT:
            if (now - box->shownTime <= box->interval) return;
            // With two lines, `shown` goes from 0 to 1 and reveals the second; at 2 the page is
            // complete and the arrow appears.
            if (++box->shown < box->count) {
                task->setSubstate(task, MESSAGE_REVEAL);
                return;
            }
            box->showArrow = 1;
            task->setSubstate(task, MESSAGE_WAIT_CONFIRM);
            return;
        case MESSAGE_WAIT_CONFIRM: {
            if (!(battlePadPressed() & MENU_PAD_CONFIRM)) return;
            SOUND.playSound(MENU_SOUND_CONFIRM);
            box->showArrow = 0;
            // Advances first, so `next` lands on the cell after those the current page used. A 0
            // there, or an index outside the queue, means nothing follows.
            const int32_t follow = queued(box, ++box->next);
            if (follow != 0) {
                box->show(task, follow, nullptr);
                // Has no case of its own: the default branch picks it up on the next update and
                // starts the reveal, since `started` is set.
                task->setSubstate(task, MESSAGE_WAIT_SHOW);
            } else {
                task->setState(task, TASK_DESTROY);
            }
            return;
        }
        case MESSAGE_CLOSING:
            // Closing ends by itself once the wait has passed, or sooner on a confirm.
            if (now - task->step > MESSAGE_CLOSE_WAIT || (battlePadPressed() & MENU_PAD_CONFIRM))
                task->setState(task, TASK_DESTROY);
            return;
        default:
            if (box->started == 1) task->setSubstate(task, MESSAGE_REVEAL);
            return;
    }
}

void FIGHTSTG_updateMessage(Task* task, Task** children) {
    BattleMessageBox* box = boxOf(task);
    switch (task->state) {
        case TASK_FIRST:
            task->setState(task, TASK_RUNNING);
            return;
        case TASK_RUNNING:
            // Drawn before the step, so an arrow switched on or off by the step shows from the
            // next update.
            FIGHTSTG_drawMessageBox(box);
            FIGHTSTG_stepMessage(box, children);
            return;
        case TASK_LEAVING:
        case TASK_DESTROY:
            return;
        default:
            // Any state not named above is simply advanced to the next one.
            task->nextState(task);
            return;
    }
}
