// The enemy's turn in the ordinary battle kinds: ailments may cost it the
// turn, else the first of its table actions whose condition holds is carried
// out (its fourth without a test): attack, a technique, running away or a
// switch to another enemy. The next enemy turn is queued when it ends.
#include "battle/battle_mode/battle.h"
#include "battle/normal_battle/turn_loop.h"

#include "engine/random.h"
#include "pc/ext_tables.h"
#include "battle/battle_mode/action.h"
#include "battle/battle_mode/sequences.h"

namespace {

// Runs as a task that shows one thing at a time in children[0] and moves on only when that place
// is empty again. The first update either ends the battle for a nearly beaten enemy or goes
// straight into the running state, whose substates cancel a pending escape, test ailments, choose
// an action, carry it out and wait for it. The chosen action travels in turn->target, and a switch
// takes a detour through substates 5, 6 and 4 before joining the common end in substate 3, which
// queues the next turn.
enum { ENEMY_TURN_CHILDREN = 2 };

// Overwrites children[0] without looking at it, so call it only while that place is empty.
void message(EnemyTurn* turn, Task** children, int32_t type, int32_t d0, int32_t d1) {
    turn->lines[0] = d0;
    turn->lines[1] = d1;
    turn->lines[2] = 0;
    children[0] = FIGHTSTG_createMessage();
    FIGHTSTG_showMessage(children[0], type, turn->lines);
}

BattleFighter& enemy() { return *battleActive(SIDE_ENEMY); }

// Turns the table row into one number for act: 1 is the first technique, above 1 a technique
// number, -5 to -2 a switch, other negatives an escape, and 0 nothing.
void chooseAction(EnemyTurn* turn) {
    const BattleTableEntry* entry = FIGHTSTG_battleTableFunc(enemy().id);
    if (!entry) {
        turn->target = 0;  // an enemy without a record does nothing
        return;
    }
    // Index 3 is the fallback that needs no condition; rows 0 to 2 are tested in order and the
    // first match wins.
    int32_t chosen = 3;
    for (int32_t k = 0; k < 3; k++)
        if (FIGHTSTG_testEnemyCondition(entry->actions[k].condition, entry->actions[k].conditionArg)) {
            chosen = k;
            break;
        }
    turn->target = FIGHTSTG_getEnemyAction(entry->actions[chosen].target);
}

void act(EnemyTurn* turn, Task** children) {
    Task* task = &turn->head;
    const int32_t target = turn->target;
    if (target == 1) {
        children[0] = FIGHTSTG_startFirstTech(SIDE_ENEMY);
    } else if (target > 1) {
        // Technique numbers start at 1 while the table starts at 0, so technique 5 is row 4.
        const int32_t cost = pcTechRef(target - 1)->mp;
        if (enemy().mp < cost) {
            message(turn, children, 2, 141, SIDE_ENEMY);
        } else {
            children[0] = FIGHTSTG_startTechAction(SIDE_ENEMY, target);
            enemy().mp = (int16_t)(enemy().mp - cost);
        }
    } else if (target >= -5 && target <= -2) {
        // A refused switch still costs the turn: it shows a message and falls through to substate
        // 3.
        const int32_t slot = FIGHTSTG_pickEnemySwitch(target);
        if (slot < 0) {
            message(turn, children, 2, 142, SIDE_ENEMY);
        } else {
            turn->switchTo = slot;
            message(turn, children, 1, 77, 0);
            // Returning here skips the common step to substate 3, which would end the turn before
            // the new enemy had entered.
            task->setSubstate(task, 5);
            return;
        }
    } else if (target < 0) {
        FIGHTSTG_queueRunAway(SIDE_ENEMY);
        message(turn, children, 2, 94, SIDE_ENEMY);
    }
    // An action that gives 0 has no step of its own: the enemy loses the turn.
    task->setSubstate(task, 3);
}

void runState1(EnemyTurn* turn, Task** children) {
    Task* task = &turn->head;
    BattleFighter& e = enemy();
    switch (task->substate) {
        case 0:
            if (task->step == 0) {
                // An escape still queued when the enemy's next turn comes has not come due in
                // time. It is announced as over and removed, so that it cannot fire later, and
                // then the turn goes on as usual.
                const int32_t slot = FIGHTSTG_findEvent(EVENT_RUN_AWAY, SIDE_ENEMY, FIGHTSTG_battle.state.active[1]);
                if (slot < 0) {
                    task->setSubstate(task, 1);
                    runState1(turn, children);
                    return;
                }
                message(turn, children, 2, 96, SIDE_ENEMY);
                FIGHTSTG_events.events[slot].type = EVENT_NONE;
                task->nextStep(task);
                return;
            }
            if (!children[0]) task->setSubstate(task, 1);
            return;
        case 1:
            // The order decides which ailment speaks: sleep hides the other two, and confusion is
            // looked at only when paralysis did not hold the enemy. Sleep and confusion cost the
            // turn without a roll here.
            if (e.flags & STATUS_SLEEP) {
                message(turn, children, 2, 144, SIDE_ENEMY);
                task->setSubstate(task, 3);
            } else if ((e.flags & STATUS_PARALYSIS) && FIGHTSTG_battleFuncs.testParalysis(SIDE_ENEMY)) {
                message(turn, children, 2, 86, SIDE_ENEMY);
                task->setSubstate(task, 3);
            } else if (e.flags & STATUS_CONFUSION) {
                // The remainder 0 to 7 picks one of eight neighbouring messages, 131 to 138.
                message(turn, children, 2, 131 + RANDOM.next() % 8, SIDE_ENEMY);
                task->setSubstate(task, 3);
            } else {
                chooseAction(turn);
                task->setSubstate(task, 2);
            }
            return;
        case 2:
            act(turn, children);
            return;
        case 3:
            if (children[0]) return;
            task->setState(task, TASK_DESTROY);
            // Each turn queues its successor, so leaving the running state by another way would
            // stop the enemy from acting again.
            FIGHTSTG_queueEnemyTurn(FIGHTSTG_getEventDelay(SIDE_ENEMY, 0));
            return;
        case 4: {
            if (children[0]) return;
            // The active slot changed in substate 6 of an earlier update, so e is already the new
            // enemy here.
            const BattleTableEntry* entry = FIGHTSTG_battleTableFunc(e.id);
            if (entry) message(turn, children, 13, entry->nameId, 0);  // a creature without a record has no name
            task->setSubstate(task, 3);
            return;
        }
        case 5:
            if (children[0]) return;
            // The message place is reused for the entrance, which is why the farewell message must
            // be gone first.
            children[0] = FIGHTSTG_startEntrance(FIGHTSTG_battle.state.fighters[1][turn->switchTo].id, 1, 0);
            WFIGHTMN_setIdleMotion(SIDE_ENEMY, 0);
            task->setSubstate(task, 6);
            return;
        case 6:
            // The incoming enemy takes over once it stands in its place, as a
            // knocked-out one's successor does; its name waits for the end.
            if (!FIGHTSTG_entranceStands(children[0])) return;
            FIGHTSTG_battle.state.active[1] = turn->switchTo;
            task->setSubstate(task, 4);
            return;
    }
}

}  // namespace

void FIGHTSTG_updateEnemyTurn(Task* task, Task** children) {
    EnemyTurn* turn = reinterpret_cast<EnemyTurn*>(task);
    if (task->state == TASK_RUNNING) {
        runState1(turn, children);
        return;
    }
    if (task->state != TASK_FIRST) return;
    if (task->substate == 0) {
        const BattleFighter& e = enemy();
        // Integer division sets the limit: with 250 maximum HP it is 25, so 24 HP flees and 25
        // stays. Below 10 maximum HP the limit is 0 and this never holds.
        if (FIGHTSTG_battle.state.kind == 1 && e.hp < e.maxHp / 10) {
            message(turn, children, 2, 95, SIDE_ENEMY);
            FIGHTSTG_endBattle(0);
            task->setSubstate(task, 1);
        } else {
            task->setState(task, TASK_RUNNING);
            runState1(turn, children);
        }
        return;
    }
    // Reached only after the fleeing message; no further enemy turn is queued on this path.
    if (!children[0]) task->setState(task, TASK_DESTROY);
}

Task* FIGHTSTG_startEnemyTurn() {
    return createTask(FIGHTSTG_updateEnemyTurn, sizeof(EnemyTurn), ENEMY_TURN_CHILDREN * sizeof(Task*));
}

// Targets -2, -3 and -4 name slots 0, 1 and 2; anything else picks at random among the living
// reserves. A result of -1 means that no switch is possible.
int32_t FIGHTSTG_pickEnemySwitch(int32_t target) {
    const BattleState& s = FIGHTSTG_battle.state;
    const int32_t active = s.active[1];
    const int16_t activeId = battleActive(SIDE_ENEMY)->id;
    if (target >= -4 && target <= -2) {
        const int32_t slot = -2 - target;
        const BattleFighter& f = s.fighters[1][slot];
        // Compares ids rather than slots, so a reserve with the same id as the active enemy is
        // refused too.
        return f.id != activeId && f.hp != 0 ? slot : -1;
    }
    // Two places are enough only while BATTLE_SLOTS without the active slot leaves at most two;
    // raise this size together with the slot count.
    int32_t candidates[2], n = 0;
    for (int32_t e = 0; e < BATTLE_SLOTS; e++)
        if (e != active && s.fighters[1][e].id != 0 && s.fighters[1][e].hp > 0) candidates[n++] = e;
    if (n == 2) return candidates[RANDOM.next() & 1];
    return n == 1 ? candidates[0] : -1;
}
