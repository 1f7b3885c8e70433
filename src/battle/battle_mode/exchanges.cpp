// The exchanges: an attack with the fighter's first technique and what
// follows it (wake-up, counterattack, the gauge), the counterattack itself,
// the last enemy's turn and its answer to the partner, and the one-HP turn
// of the battles that bring the last enemy in. Also the revival of a party
// partner that the restoring techniques call.
#include "battle/battle_mode/action.h"

#include <cstring>

#include "battle/battle_mode/battle_script.h"
#include "battle/battle_mode/message.h"
#include "battle/battle_mode/rules.h"
#include "battle/normal_battle/setup.h"
#include "battle/normal_battle/turn_loop.h"
#include "engine/party.h"
#include "battle/battle_mode/battle_script.h"

// Each exchange is a task that announces a technique, settles hit and damage, plays it, then shows
// and applies the result. Its update waits for children[0] to empty before the next substate.
// FIGHTSTG_action holds the settled outcome between steps, so action.start must run before
// anything reads hits, damage or effects. A first technique starts a counterattack as its own
// child and watches that child's state to learn whether the counter was refused. Knock-outs are
// queued as events rather than handled here.
const int32_t FIGHTSTG_clearIds[6] = {9, 10, 11, 12, 16, 17};

namespace {

enum { ENEMY_OUT_OF_MP_LINE = 141 };

void end(Task* task) { task->setState(task, TASK_DESTROY); }

const BattleTableEntry* enemyEntry() { return FIGHTSTG_battleTableFunc(battleActive(SIDE_ENEMY)->id); }
// An enemy without a table record gives technique 0. Entry 0 is the ordinary attack, 1 the answer
// to the partner and 2 the strike after the weakness.
int32_t enemyTech(int32_t k) {
    const BattleTableEntry* entry = enemyEntry();
    return entry ? entry->techs[k] : 0;
}

// The first skill of the partner's current form.
int32_t partnerFirstSkill() {
    const VaskrelData* form = GET_VASKREL(battleActive(SIDE_PLAYER)->id);
    return form ? form->skills[0] : 0;
}

// Lowers a fighter's HP; 1 when it fell.
int32_t takeDamage(BattleFighter* f, int32_t damage) {
    // Computed in 32 bits, so a large damage cannot wrap before it is cut to 0. 30 HP less 30
    // gives 0 and counts as a fall. A fighter already at 0 counts as falling again, so callers
    // must not apply damage twice.
    const int32_t hp = f->hp - damage;
    f->hp = (int16_t)(hp > 0 ? hp : 0);
    return hp <= 0 ? 1 : 0;
}

// ---- First technique ----

void announceFirstTech(FirstTech* ft, Task** children) {
    Task* task = &ft->head;
    ft->tech = ft->side == SIDE_PLAYER ? partnerFirstSkill() : enemyTech(0);
    const BattleFighter* user = battleActive(ft->side);
    // Only the enemy side can be refused for lack of MP here.
    if (ft->side != SIDE_PLAYER && user->mp < rulesTech(ft->tech)->mp) {
        FIGHTSTG_say(children, ft->lines, 2, ENEMY_OUT_OF_MP_LINE, ft->side);
        // Nothing was settled: the last use's marks must not play again.
        memset(&FIGHTSTG_action, 0, offsetof(BattleAction, start));
        task->setState(task, TASK_RUNNING);
        task->setSubstate(task, 2);
        return;
    }
    FIGHTSTG_say(children, ft->lines, 2, 8, ft->side);
    // Hit, damage and effects are settled now, before the animation, and showFirstTechResult only
    // reads them.
    FIGHTSTG_action.start(ft->side, ft->tech);
    // Noted before the blow, because the technique itself may put the target to sleep; a target
    // asleep only since this hit is not tested for waking.
    ft->asleep = battleActive(opposingSide(ft->side))->flags & STATUS_SLEEP ? 1 : 0;
    task->nextState(task);
}

void showFirstTechResult(FirstTech* ft, Task** children) {
    Task* task = &ft->head;
    const BattleAction& a = FIGHTSTG_action;
    const uint8_t target = opposingSide(ft->side);
    BattleFighter* t = battleActive(target);
    int32_t damage = 0;
    // The order matters: several hits come first, then the knock-out and battle-ending effects,
    // and only then the plain hit.
    if (a.effects[EFFECT_MULTI_HIT]) {
        FIGHTSTG_say(children, ft->lines, 16, target, a.damage, a.hitsLanded);
        // The product is taken in 64 bits and cut to DAMAGE_CAP, so many strong hits cannot
        // overflow. Three hits of 400 give 1200.
        const int64_t total = (int64_t)a.hitsLanded * a.damage;
        damage = total > DAMAGE_CAP ? (int32_t)DAMAGE_CAP : (int32_t)total;
    } else if (a.effects[EFFECT_KNOCK_OUT]) {
        // HP is set directly and damage stays 0, so the common block below does not queue a second
        // knock-out.
        t->hp = 0;
        FIGHTSTG_queueKnockOut(target);
        children[0] = FIGHTSTG_createMessage();
        FIGHTSTG_closeAtOnce(children[0]);
    } else if (a.effects[EFFECT_END_BATTLE]) {
        damage = battleActive(SIDE_PLAYER)->hp * 7 / 10;
        FIGHTSTG_say(children, ft->lines, 4, SIDE_PLAYER, damage);
    } else if (a.hits[0]) {
        FIGHTSTG_say(children, ft->lines, 4, target, a.damage);
        damage = a.damage;
    } else {
        FIGHTSTG_say(children, ft->lines, 2, 29, target);
    }
    ft->damage = damage;
    int32_t fell = 0;
    if (damage != 0 && takeDamage(t, damage)) {
        FIGHTSTG_queueKnockOut(target);
        fell = 1;
    }
    task->nextSubstate(task);
    // Substate 2 reads step to learn whether the target fell.
    task->step = fell;
}

void startCounterOf(FirstTech* ft, Task** children) {
    children[0] = FIGHTSTG_startCounterattack(opposingSide(ft->side), ft->damage, 0);
    ft->head.setSubstate(&ft->head, 5);
}

void runFirstTech(FirstTech* ft, Task** children) {
    Task* task = &ft->head;
    const uint8_t target = opposingSide(ft->side);
    // Substate 5 is let through with a living child, because it must read the state of that
    // counterattack.
    if (children[0] && task->substate != 5) return;
    switch (task->substate) {
        case 0:
            children[0] = WFIGHTMN_startTech(ft->side, ft->tech);
            // Using a technique spends the charge, whether it hits or not.
            battleActive(ft->side)->charge = 0;
            task->nextSubstate(task);
            return;
        case 1: showFirstTechResult(ft, children); return;
        case 2:
            if (FIGHTSTG_action.effects[EFFECT_END_BATTLE]) {
                children[0] = FIGHTSTG_startActionEvents(ft->side);
                task->setSubstate(task, 3);
            } else if (task->step) {
                end(task);
            } else if (ft->damage == 0) {
                // In battle kind 6 a partner's attack that did no damage is answered by the enemy;
                // otherwise the exchange is over.
                if (ft->side == SIDE_PLAYER && FIGHTSTG_battle.state.kind == 6)
                    task->setSubstate(task, 6);
                else
                    end(task);
            } else {
                children[0] = FIGHTSTG_startActionEvents(ft->side);
                task->setSubstate(task, 3);
            }
            return;
        // Reached only once the action events have finished, so their changes to the target's
        // flags are in place for substate 4.
        case 3: task->nextSubstate(task); return;
        case 4:
            if (battleActive(target)->flags & STATUS_SLEEP) {
                // Only a target that was asleep before the blow can wake. One that wakes may still
                // counter through substate 8; one that sleeps on ends the exchange.
                if (ft->asleep && FIGHTSTG_battleFuncs.testWakeUp(target, ft->damage)) {
                    FIGHTSTG_wakeUp(children, ft->lines, target);
                    task->setSubstate(task, 8);
                } else {
                    end(task);
                }
            } else {
                startCounterOf(ft, children);
            }
            return;
        case 5:
            if (!children[0]) {
                end(task);  // a counterattack took place and charged the gauge itself
            } else if (children[0]->state == TASK_LEAVING) {
                WFIGHTMN_chargeGauge(ft->side, ft->damage);
                end(task);
            }
            return;
        case 6:
            // Kind 1 asks for the answer, not for an ordinary turn.
            children[0] = FIGHTSTG_startEnemyAttack(1, 0);
            task->setSubstate(task, 7);
            return;
        case 8: startCounterOf(ft, children); return;
        default: end(task); return;
    }
}

void updateFirstTech(Task* task, Task** children) {
    FirstTech* ft = reinterpret_cast<FirstTech*>(task);
    if (task->state == TASK_FIRST)
        announceFirstTech(ft, children);
    else if (task->state == TASK_RUNNING)
        runFirstTech(ft, children);
}

// ---- Counterattack ----

// The counter's technique and the message type naming it; 0 when refused.
int32_t chooseCounter(Counterattack* c, int32_t* type) {
    const BattleFighter* f = battleActive(c->side);
    // An attack that did no damage cannot be countered.
    if (c->received == 0) return 0;
    if ((f->flags & STATUS_PARALYSIS) && FIGHTSTG_battleFuncs.testParalysis(c->side)) return 0;
    if (c->side != SIDE_PLAYER) {
        const BattleTableEntry* entry = enemyEntry();
        if (!entry || entry->counter.condition == 0) return 0;
        // The condition is tested before the action is worked out, so a counter whose condition
        // fails costs no further step.
        if (!FIGHTSTG_testEnemyCondition(entry->counter.condition, entry->counter.conditionArg)) return 0;
        const int32_t action = FIGHTSTG_getEnemyAction(entry->counter.target);
        if (action == 1) {
            *type = 6;
            return entry->techs[0];
        }
        *type = 5;
        return action > 1 ? action : 0;  // running away or switching is no counter
    }
    const int32_t held = FIGHTSTG_findEvent(EVENT_PARTNER_TECH, SIDE_PLAYER, battleActiveSlot(SIDE_PLAYER));
    if (held >= 0) {
        // The technique is read before its event is freed. Freeing it means a held technique is
        // used for one counter, and it needs no roll.
        const int32_t tech = FIGHTSTG_events.events[held].args[2];
        FIGHTSTG_freeEvent(held);
        *type = 5;
        return tech;
    }
    const BattleStats* s = FIGHTSTG_battleFuncs.computeStats(SIDE_PLAYER, 1, battleActiveSlot(SIDE_PLAYER));
    // The ability is checked first, so a partner without it makes no roll.
    if (!s->counter || !FIGHTSTG_battleFuncs.rollCounter(SIDE_PLAYER, c->received)) return 0;
    *type = 6;
    return partnerFirstSkill();
}

void startCounter(Counterattack* c, Task** children) {
    Task* task = &c->head;
    int32_t type = 0;
    c->tech = chooseCounter(c, &type);
    if (c->tech == 0) {
        // Leaves the task alive in a state in which its update does nothing, so the parent can see
        // the refusal.
        task->setState(task, TASK_LEAVING);
        return;
    }
    FIGHTSTG_say(children, c->lines, type, c->side, c->tech);
    // Hit and damage are settled before the animation, which needs to know how the blow will end.
    c->hit = FIGHTSTG_battleFuncs.rollHit(c->side, c->tech) ? 1 : 0;
    if (c->hit) {
        c->damage = FIGHTSTG_battleFuncs.computeCounterDamage(c->side, c->tech, c->received);
        // Battle kind 0 is the only one where the counter's damage is not limited.
        if (FIGHTSTG_battle.state.kind != 0) c->damage = WFIGHTMN_limitDamage(c->side, c->damage, 0);
    }
    task->nextState(task);
}

void playCounterTech(Counterattack* c, Task** children) {
    const TechData* row = rulesTech(c->tech);
    const uint8_t target = opposingSide(c->side);
    BattleScript* s = FIGHTSTG_createBattleScript();
    children[0] = s ? &s->task : nullptr;
    battleActive(c->side)->charge = 0;
    // Without a script nothing is played, but the caller still goes on to the damage and the
    // gauge.
    if (!s) return;
    s->enemy = c->side;
    // Script 5 has a separate version for the player's side, number 6.
    s->index = c->side == SIDE_PLAYER && row->script == 5 ? 6 : row->script;
    s->sound = row->scriptSound;
    s->effect = row->scriptEffect;
    // Tests the row's script rather than s->index, so the player's version 6 gets the same
    // fallback effect and sound.
    if (!s->effect && row->script == 5) {
        s->effect = 46;
        s->sound = 30;
    }
    s->stage = -1;
    const BattleStats* own = FIGHTSTG_battleFuncs.computeStats(c->side, 1, battleActiveSlot(c->side));
    // Elements below 2 are not the technique's own, so the fighter's element is used.
    const int32_t element = row->element >= 2 ? row->element : own->element;
    // Every element from 2 on has three stage numbers, of which this uses the first or second:
    // element 2 gives 33, or 34 from power 64 on; element 4 gives 39 or 40.
    if (rulesElement(element)) s->stage = (element * 3 - 6) + 33 + (own->elementPower >= 64 ? 1 : 0);
    if (!c->hit) {
        s->hits[3] = SCRIPT_MISSED;
    } else if (battleActive(target)->hp - c->damage > 0) {
        s->hits[3] = SCRIPT_STANDS;
        WFIGHTMN_countHit(c->side, c->damage);
        WFIGHTMN_setIdleMotion(target, c->damage);
    } else {
        s->hits[3] = SCRIPT_FALLS;
    }
}

void updateCounterattack(Task* task, Task** children) {
    Counterattack* c = reinterpret_cast<Counterattack*>(task);
    if (task->state == TASK_FIRST) {
        startCounter(c, children);
        return;
    }
    if (task->state != TASK_RUNNING || children[0]) return;
    const uint8_t target = opposingSide(c->side);
    switch (task->substate) {
        case 0:
            playCounterTech(c, children);
            task->nextSubstate(task);
            return;
        case 1:
            if (c->hit) {
                FIGHTSTG_say(children, c->lines, 4, target, c->damage);
                // takeDamage stands first in the test, so HP falls even when the caller has asked
                // for no knock-out event.
                if (takeDamage(battleActive(target), c->damage) && !c->noKnockOutEvent) FIGHTSTG_queueKnockOut(target);
            } else {
                FIGHTSTG_say(children, c->lines, 2, 29, target);
            }
            task->nextSubstate(task);
            return;
        default:
            // Charged for the damage this side took before countering, not for the damage it
            // dealt.
            WFIGHTMN_chargeGauge(c->side, c->received);
            end(task);
            return;
    }
}

// ---- The last enemy's attack and answer ----

void announceEnemyTech(EnemyAttack* e, Task** children) {
    Task* task = &e->head;
    BattleState& s = FIGHTSTG_battle.state;
    // The next turn is queued first, so it exists even when the weakened enemy ends this one
    // without acting.
    FIGHTSTG_queueEnemyTurn(FIGHTSTG_getEventDelay(SIDE_ENEMY, 0));
    if (!s.weakened) {
        FIGHTSTG_say(children, e->lines, 3, SIDE_ENEMY, s.tech ? s.tech : enemyTech(0));
        e->tech = enemyTech(0);
    } else if (FIGHTSTG_findFirstEvent(EVENT_WEAKNESS_END) < 0) {
        FIGHTSTG_say(children, e->lines, 2, 8, SIDE_ENEMY);
        e->tech = enemyTech(2);
        s.weakened = 0;
        s.hitCount = 0;
        e->resetIdleMotion = 1;
    } else {
        end(task);  // the weakened enemy only waits
        return;
    }
    // Taken before the technique is settled, for the wake-up test in substate 4.
    e->asleep = battleActive(SIDE_PLAYER)->flags & STATUS_SLEEP ? 1 : 0;
    task->nextSubstate(task);
}

void playEnemyTech(EnemyAttack* e, Task** children) {
    // start must come first: it settles the outcome that the animation and the later substates
    // use.
    FIGHTSTG_action.start(SIDE_ENEMY, e->tech);
    children[0] = WFIGHTMN_startTech(SIDE_ENEMY, e->tech);
    if (e->resetIdleMotion) {
        WFIGHTMN_setIdleMotion(SIDE_ENEMY, 0);
        e->resetIdleMotion = 0;
    }
}

void runEnemyTurn(EnemyAttack* e, Task** children) {
    Task* task = &e->head;
    BattleFighter* partner = battleActive(SIDE_PLAYER);
    const BattleAction& a = FIGHTSTG_action;
    switch (task->substate) {
        case 0: announceEnemyTech(e, children); return;
        case 1:
            playEnemyTech(e, children);
            task->nextSubstate(task);
            return;
        case 2:
            // A miss skips the damage and the action events and goes straight to the gauge.
            if (!a.hits[0]) {
                FIGHTSTG_say(children, e->lines, 2, 29, SIDE_PLAYER);
                task->setSubstate(task, 5);
                return;
            }
            if (a.effects[EFFECT_KNOCK_OUT]) {
                partner->hp = 0;
                children[0] = FIGHTSTG_createMessage();
                FIGHTSTG_closeAtOnce(children[0]);
            } else {
                FIGHTSTG_say(children, e->lines, 4, SIDE_PLAYER, a.damage);
                takeDamage(partner, a.damage);
            }
            task->setSubstate(task, 3);
            return;
        case 3:
            if (!a.effects[EFFECT_KNOCK_OUT] && partner->hp > 0) {
                children[0] = FIGHTSTG_startActionEvents(SIDE_ENEMY);
                task->setSubstate(task, 4);
            } else {
                // Covers both the knock-out effect and damage that used up the HP. The knock-out
                // is queued here alone, so substate 2 may ignore the result of takeDamage.
                partner->hp = 0;
                FIGHTSTG_queueKnockOut(SIDE_PLAYER);
                end(task);
            }
            return;
        case 4:
            if (!(partner->flags & STATUS_SLEEP)) {
                // Substate 5 has no case of its own; it lands in default, where the gauge is
                // charged. A partner who sleeps on ends the turn without that.
                task->setSubstate(task, 5);
            } else if (e->asleep && FIGHTSTG_battleFuncs.testWakeUp(SIDE_PLAYER, a.damage)) {
                FIGHTSTG_wakeUp(children, e->lines, SIDE_PLAYER);
                task->setSubstate(task, 5);
            } else {
                end(task);
            }
            return;
        default:
            WFIGHTMN_chargeGauge(SIDE_ENEMY, a.hits[0] ? a.damage : 0);
            end(task);
            return;
    }
}

void runEnemyAnswer(EnemyAttack* e, Task** children) {
    Task* task = &e->head;
    BattleFighter* partner = battleActive(SIDE_PLAYER);
    const BattleAction& a = FIGHTSTG_action;
    switch (task->substate) {
        case 0:
            FIGHTSTG_say(children, e->lines, 6, SIDE_ENEMY);
            task->nextSubstate(task);
            return;
        case 1:
            // The answer uses the enemy's second technique and, unlike the turn, does not queue
            // another enemy turn.
            e->tech = enemyTech(1);
            playEnemyTech(e, children);
            task->nextSubstate(task);
            return;
        case 2:
            if (!a.hits[0]) {
                FIGHTSTG_say(children, e->lines, 2, 29, SIDE_PLAYER);
            } else {
                FIGHTSTG_say(children, e->lines, 4, SIDE_PLAYER, a.damage);
                // The gauge is charged only if the partner stands. After a fall, noKnockout leaves
                // the knock-out to the caller.
                if (!takeDamage(partner, a.damage))
                    WFIGHTMN_chargeGauge(SIDE_ENEMY, a.damage);
                else if (!e->noKnockout)
                    FIGHTSTG_queueKnockOut(SIDE_PLAYER);
            }
            task->nextSubstate(task);
            return;
        default:
            // Answering cuts the weakness short, so the enemy's next turn can find it over.
            FIGHTSTG_endEnemyWeakness();
            end(task);
            return;
    }
}

void updateEnemyAttack(Task* task, Task** children) {
    EnemyAttack* e = reinterpret_cast<EnemyAttack*>(task);
    if (task->state == TASK_FIRST) {
        // The state serves as a switch between two sequences: TASK_RUNNING plays the turn and
        // TASK_LEAVING the answer. Both count their own substates from 0.
        task->setState(task, e->kind == 0 ? TASK_RUNNING : TASK_LEAVING);
        return;
    }
    if (children[0] || task->state == TASK_DESTROY) return;
    if (task->state == TASK_RUNNING)
        runEnemyTurn(e, children);
    else
        runEnemyAnswer(e, children);
}

// ---- One-HP turn ----

void updateOneHpTurn(Task* task, Task** children) {
    OneHpTurn* o = reinterpret_cast<OneHpTurn*>(task);
    if (task->state == TASK_FIRST) {
        FIGHTSTG_say(children, o->lines, 3, SIDE_ENEMY, enemyTech(1));
        task->nextState(task);
        return;
    }
    if (task->state != TASK_RUNNING || children[0]) return;
    BattleFighter* partner = battleActive(SIDE_PLAYER);
    switch (task->substate) {
        case 0:
            // The announcement left the technique in lines[1], so lines must not be refilled
            // before this point.
            children[0] = WFIGHTMN_startTech(SIDE_ENEMY, o->lines[1]);
            task->nextSubstate(task);
            return;
        case 1:
            // The message needs the old HP, so it comes before the change: a partner with 350 HP
            // is shown losing 349 and is left with 1.
            FIGHTSTG_say(children, o->lines, 4, SIDE_PLAYER, partner->hp - 1);
            partner->hp = 1;
            task->nextSubstate(task);
            return;
        default:
            FIGHTSTG_queueEnemyTurn(FIGHTSTG_getEventDelay(SIDE_ENEMY, 0));
            // Goes in front of the enemy turn just queued, so the last enemy arrives before that
            // turn is taken.
            FIGHTSTG_queueLastEnemy();
            end(task);
            return;
    }
}

}  // namespace

Task* FIGHTSTG_startFirstTech(uint8_t side) {
    Task* t = createTask(updateFirstTech, sizeof(FirstTech), sizeof(Task*));
    if (t) reinterpret_cast<FirstTech*>(t)->side = side;
    return t;
}

Task* FIGHTSTG_startCounterattack(int32_t side, int32_t received, int32_t noKnockOutEvent) {
    Task* t = createTask(updateCounterattack, sizeof(Counterattack), sizeof(Task*));
    if (!t) return nullptr;
    Counterattack* c = reinterpret_cast<Counterattack*>(t);
    c->side = (uint8_t)side;
    c->received = received;
    // Nonzero when the caller deals with a fall itself; the damage is applied all the same.
    c->noKnockOutEvent = noKnockOutEvent;
    return t;
}

Task* FIGHTSTG_startEnemyAttack(int32_t kind, int32_t noKnockout) {
    Task* t = createTask(updateEnemyAttack, sizeof(EnemyAttack), sizeof(Task*));
    if (!t) return nullptr;
    EnemyAttack* e = reinterpret_cast<EnemyAttack*>(t);
    e->kind = kind;
    e->noKnockout = noKnockout;
    return t;
}

Task* FIGHTSTG_startOneHpTurn() { return createTask(updateOneHpTurn, sizeof(OneHpTurn), sizeof(Task*)); }

void FIGHTSTG_reviveFighter(int32_t tech, int32_t slot) {
    if (slot < 0 || slot >= BATTLE_SLOTS) return;
    BattleFighter& f = FIGHTSTG_battle.state.fighters[0][slot];
    if (f.id == 0) return;
    // These are event types: whatever was queued for this fighter under them is freed, so nothing
    // from before the revival acts on the restored partner.
    for (int32_t type : FIGHTSTG_clearIds) FIGHTSTG_freeEvent(FIGHTSTG_findEvent(type, SIDE_PLAYER, slot));
    if (f.hp == 0) WFIGHTMN_checkEquip(slot);
    f.flags = 0;
    f.hp = f.maxHp;
    // The technique's power becomes a boost of kind 1, and the next call queues the end of that
    // same boost for this slot.
    FIGHTSTG_battleFuncs.changeBoost(SIDE_PLAYER, slot, 1, rulesTech(tech)->effectPower);
    FIGHTSTG_queueBoostEnd(SIDE_PLAYER, slot, 1, tech);
}

void FIGHTSTG_reviveFallen() {
    BattleFighter* party = FIGHTSTG_battle.state.fighters[0];
    for (int32_t slot = 0; slot < BATTLE_SLOTS; slot++)
        if (party[slot].id != 0 && party[slot].hp == 0) {
            party[slot].hp = party[slot].maxHp;
            WFIGHTMN_checkEquip(slot);
        }
}

// Any nonzero row means the enemy side.
BattleFighter* FIGHTSTG_getActiveFighter(int32_t row) { return battleActive(row ? SIDE_ENEMY : SIDE_PLAYER); }
