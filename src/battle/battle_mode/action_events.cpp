// The follow-up task: after a technique's damage has been shown, the side
// effects its settlement marked take hold and are announced, one message at
// a time in ascending effect code. Also the small helpers every sequence
// shares: a message box in a child slot, closing one at once, waking a
// sleeping fighter, freeing a queued event.
#include "battle/battle_mode/action.h"

#include "battle/battle_mode/message.h"
#include "pc/ext_tables.h"
#include "battle/battle_mode/battle_script.h"

namespace {

// Treats the effects array of FIGHTSTG_action as a work list: nextEffect takes the lowest code
// still set, carryOut changes the fighters and opens a message in child slot 0, and the task then
// waits until that slot is empty before it scans again. A scan that finds nothing destroys the
// task. The handlers share e->args for the message's numbers and read their strength from the
// array, so an entry may be cleared only after its handler has run.
enum { SCAN_LAST = 36, WAIT_MESSAGE = 1 };


// With hp 90, maxHp 100 and a drain of 25, room is 10, so 10 is both added and announced. A
// fighter already above its maximum has room 0 and keeps its hp.
void drainHp(ActionEvents* e, Task** children) {
    BattleFighter* f = battleActive(e->side);
    const int32_t room = f->maxHp > f->hp ? f->maxHp - f->hp : 0;
    const int32_t gained = FIGHTSTG_action.drain < room ? FIGHTSTG_action.drain : room;
    f->hp = (int16_t)(f->hp + gained);
    FIGHTSTG_say(children, e->args, 18, e->side, gained, 0);
}

void stealEnemyItem(ActionEvents* e, Task** children) {
    BattleFighter* enemy = battleActive(SIDE_ENEMY);
    // Kept before the field is overwritten with -1, since the message still needs it.
    const int32_t item = enemy->item;
    if (item > 0) {
        int8_t* count = pcItemCountRef(item);
        // At the stock limit the count stays put, yet the enemy loses the item all the same.
        if (*count < ITEM_STOCK_MAX) *count = (int8_t)(*count + 1);
    }
    enemy->item = -1;
    FIGHTSTG_say(children, e->args, 17, item);
}

// Runs from player to enemy whatever e->side is. With a drain of 20 and 12 mp left, m is 12; an
// enemy at 95 of 100 ends at 100, the excess is lost, and the message still says 12.
void drainMp(ActionEvents* e, Task** children) {
    BattleFighter* p = battleActive(SIDE_PLAYER);
    BattleFighter* enemy = battleActive(SIDE_ENEMY);
    int32_t m = FIGHTSTG_action.drain;
    if (m > p->mp) m = p->mp;
    if (m < 0) m = 0;
    p->mp = (int16_t)(p->mp - m);
    const int32_t mp = enemy->mp + m;
    enemy->mp = (int16_t)(mp > enemy->maxMp ? enemy->maxMp : mp);
    FIGHTSTG_say(children, e->args, 18, SIDE_ENEMY, m, 1);
}

// The lowered-stat amount a bit names: bit 1 strength, 2 defense, 4 speed.
int32_t raisedIndex(int32_t bits) { return bits & 1 ? 0 : bits & 2 ? 1 : 2; }

void showRaisedStatus(ActionEvents* e, Task** children) {
    FIGHTSTG_say(children, e->args, 19, opposingSide(e->side), raisedIndex(FIGHTSTG_action.effects[EFFECT_RAISE_ONE]));
}

// Takes one bit per message: 5 announces index 0 and leaves 4, then the next scan announces index
// 2 and leaves 0, which ends the effect.
void showNextRaisedStatus(ActionEvents* e, Task** children) {
    uint8_t& bits = FIGHTSTG_action.effects[EFFECT_RAISE_EACH];
    const int32_t index = raisedIndex(bits);
    bits = (uint8_t)(bits & ~(1 << index));
    FIGHTSTG_say(children, e->args, 19, opposingSide(e->side), index);
}

// The status, restriction, lowered-stat and end-battle rows.
void applyStatusEvent(ActionEvents* e, Task** children, int32_t code) {
    const uint8_t target = opposingSide(e->side);
    const uint8_t s = FIGHTSTG_action.effects[code];
    const int32_t tech = FIGHTSTG_action.tech;
    int32_t line;
    switch (code) {
        case EFFECT_PARALYSIS:
            FIGHTSTG_inflictParalysis(target, tech, s);
            line = 31;
            break;
        case EFFECT_CONFUSION:
            FIGHTSTG_inflictConfusion(target, 1, s);
            line = 32;
            break;
        case EFFECT_SLEEP:
            FIGHTSTG_inflictSleep(target, tech, s);
            line = 33;
            break;
        case EFFECT_NO_SWITCH:
            // Timed by the no-switch technique whatever caused it.
            FIGHTSTG_startRestriction(211);
            line = 68;
            break;
        // This row and the next two only pick a message; no stat is changed here.
        case EFFECT_LOWER_ATTACK: line = 51; break;
        case EFFECT_LOWER_DEFENSE: line = 52; break;
        case EFFECT_RAISE_ALL: line = 76; break;
        case EFFECT_END_BATTLE:
            FIGHTSTG_endBattle(0);
            line = 72;
            break;
        // Codes without a case here or in carryOut end up as poison, so a new effect code needs
        // its own case.
        default:
            FIGHTSTG_inflictPoison(target, battleActiveSlot(target), s);
            line = 30;
            break;
    }
    FIGHTSTG_say(children, e->args, 2, line, target);
}

void carryOut(ActionEvents* e, Task** children, int32_t code) {
    switch (code) {
        case EFFECT_DRAIN: drainHp(e, children); break;
        case EFFECT_STEAL: stealEnemyItem(e, children); break;
        case EFFECT_DRAIN_MP: drainMp(e, children); break;
        case EFFECT_RAISE_ONE: showRaisedStatus(e, children); break;
        case EFFECT_RAISE_EACH: showNextRaisedStatus(e, children); break;
        default: applyStatusEvent(e, children, code); break;
    }
}

void nextEffect(ActionEvents* e, Task** children) {
    Task* task = &e->head;
    int32_t code = -1;
    for (int32_t i = 0; i <= SCAN_LAST && code < 0; i++)
        if (FIGHTSTG_action.effects[i]) code = i;
    if (code < 0) {
        task->setState(task, TASK_DESTROY);
        return;
    }
    task->step = code;
    task->setSubstate(task, WAIT_MESSAGE);
    const BattleFighter* target = battleActive(opposingSide(e->side));
    // A target already asleep has its sleep set again without a message. Slot 0 stays empty, so
    // the wait ends at the next update.
    if (code == EFFECT_SLEEP && (target->flags & STATUS_SLEEP))
        FIGHTSTG_inflictSleep(opposingSide(e->side), FIGHTSTG_action.tech, FIGHTSTG_action.effects[code]);
    else
        carryOut(e, children, code);
    // EFFECT_RAISE_EACH is left alone because its handler clears it bit by bit; zeroing it would
    // lose the announcements still due.
    if (code != EFFECT_RAISE_EACH) FIGHTSTG_action.effects[code] = 0;
}

}  // namespace

Task* FIGHTSTG_startActionEvents(int32_t side) {
    // Has room for one child, the message box.
    Task* t = createTask(FIGHTSTG_updateActionEvents, sizeof(ActionEvents), sizeof(Task*));
    if (t) reinterpret_cast<ActionEvents*>(t)->side = (uint8_t)side;
    return t;
}

void FIGHTSTG_updateActionEvents(Task* task, Task** children) {
    ActionEvents* e = reinterpret_cast<ActionEvents*>(task);
    if (task->state == TASK_FIRST) {
        // These three have no handler: a scan that met one would send it to the poison default, so
        // they are cleared before the first scan.
        FIGHTSTG_action.effects[EFFECT_MULTI_HIT] = 0;
        FIGHTSTG_action.effects[EFFECT_ENEMY_ONLY] = 0;
        FIGHTSTG_action.effects[EFFECT_CRITICAL] = 0;
        task->nextState(task);
        return;
    }
    if (task->state != TASK_RUNNING) {
        task->setState(task, TASK_DESTROY);
        return;
    }
    if (task->substate == 0) {
        task->step = 0;
        nextEffect(e, children);
    } else if (!children[0]) {
        task->setSubstate(task, 0);
    }
}

// `lines` must have room for three numbers. The slot is overwritten without a look at what it
// held, so a box still in it must be dealt with first.
void FIGHTSTG_say(Task** slot, int32_t* lines, int32_t type, int32_t d0, int32_t d1, int32_t d2) {
    lines[0] = d0;
    lines[1] = d1;
    lines[2] = d2;
    *slot = FIGHTSTG_createMessage();
    FIGHTSTG_showMessage(*slot, type, lines);
}

// Accepts null, and leaves the caller's slot pointer as it is.
void FIGHTSTG_closeAtOnce(Task* box) {
    if (box) box->setState(box, TASK_DESTROY);
}

void FIGHTSTG_freeEvent(int32_t index) {
    // Out-of-range indexes are ignored, which lets FIGHTSTG_wakeUp pass on the result of its
    // search unchecked.
    if (index < 0 || index >= EVENT_SLOTS) return;
    FIGHTSTG_events.events[index].type = EVENT_NONE;
    FIGHTSTG_events.events[index].time = 0;
}

void FIGHTSTG_wakeUp(Task** slot, int32_t* lines, uint8_t side) {
    const int32_t fighter = battleActiveSlot(side);
    FIGHTSTG_say(slot, lines, 7, 43, side, fighter);
    battleActive(side)->flags &= (uint8_t)~STATUS_SLEEP;
    // Frees the queued sleep end as well, so it does not remain for a fighter who is already
    // awake.
    FIGHTSTG_freeEvent(FIGHTSTG_findEvent(EVENT_SLEEP_END, side, fighter));
}
