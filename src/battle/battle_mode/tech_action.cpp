// The technique sequence: one use from its announcement to its aftermath.
// The outcome is settled first; the announcement, the animation and the
// result by the technique's kind follow (attack damage, item-like revivals,
// recovery, cures and heals, support boosts and the rest, the field element
// boost), then the follow-up events, and last a wake-up and counterattack,
// the last enemy's answer or the partner's gauge charge.
#include "battle/battle_mode/action.h"

#include <cstring>

#include "battle/battle_mode/message.h"
#include "battle/battle_mode/rules.h"
#include "battle/normal_battle/setup.h"
#include "battle/normal_battle/turn_loop.h"
#include "shared/battle_records.h"
#include "battle/battle_mode/battle_script.h"

const TechBoost FIGHTSTG_techBoosts[9] = {
    {198, 1, 0, 48}, {200, 1, 1, 49},  {202, 1, 2, 50},  {204, -1, 0, 51}, {205, -1, 1, 52},
    {206, -1, 1, 52}, {207, -1, 2, 53}, {208, -1, 2, 53}, {-1, 0, 0, 0},
};
const TechBoost FIGHTSTG_sideBoosts[4] = {{199, 1, 0, 48}, {201, 1, 1, 49}, {203, 1, 2, 50}, {-1, 0, 0, 0}};
// This table and the two below share one index, (tech - 190) / 2, as worked out in cureStatusTech.
// The last mask, 63, covers the six low flag bits, so it includes the three single ones above it.
const uint8_t FIGHTSTG_statusTechFlags[4] = {1, 2, 4, 63};
const int32_t FIGHTSTG_statusTechArgs[4] = {1, 2, 3, 4};
const int32_t FIGHTSTG_statusTechLines[4] = {40, 41, 42, 44};

namespace {

// An attack of icon 2 that lands on an awake target runs 0, 1, 2, 3, 4, 6. SUB_AFTER must directly
// follow SUB_RESULT, since the other kinds move on with nextSubstate instead of naming the
// substate.
enum {
    SUB_SCRIPT = 0,
    SUB_RESULT = 1,
    SUB_AFTER = 2,
    SUB_EVENTS = 3,
    SUB_WAKE = 4,
    SUB_CHARGE = 5,
    SUB_COUNTER = 6,
    SUB_ANSWER = 7,
    SUB_ANSWERED = 8,
    SUB_WOKEN = 9,
    TECH_REVIVE_SIDE = 100,
    TECH_RECOVERY = 189,
    TECH_RESTORE_SIDE = 375,
    SCRIPT_FINISHER = 12,
    BLOCK_LOWER_FIRST = 8,
    FIELD_BOOST_MAX = 127,
};

const TechData* techRow(const TechAction* ta) { return rulesTech(ta->tech); }
// This is the opposing side for every technique, also for one that heals or boosts its own user.
uint8_t targetSide(const TechAction* ta) { return opposingSide(ta->side); }
// Both icons deal damage, but only icon 2 can be answered with a counterattack later on.
bool isAttack(const TechData* row) { return row->icon == 2 || row->icon == 3; }
int32_t finisher(const TechData* row) { return row->script == SCRIPT_FINISHER ? 1 : 0; }

void say(TechAction* ta, Task** children, int32_t type, int32_t d0, int32_t d1 = 0, int32_t d2 = 0) {
    FIGHTSTG_say(children, ta->lines, type, d0, d1, d2);
}

// The box of the result, created before the outcome picks what it shows.
void showInBox(TechAction* ta, Task** children, int32_t type, int32_t d0, int32_t d1 = 0, int32_t d2 = 0) {
    ta->lines[0] = d0;
    ta->lines[1] = d1;
    ta->lines[2] = d2;
    FIGHTSTG_showMessage(children[0], type, ta->lines);
}

void toSubstate(Task* task, int32_t sub) { task->setSubstate(task, sub); }
void end(Task* task) { task->setState(task, TASK_DESTROY); }

void announceTech(TechAction* ta, Task** children) {
    const TechData* row = techRow(ta);
    // For an attack, start settles the whole outcome in FIGHTSTG_action before anything is shown.
    // For the rest the outcome is zeroed, because runState1 reads its effects for any technique
    // and would act on those of an earlier attack. The clearing stops at the start member, so the
    // function pointer there survives.
    if (isAttack(row))
        FIGHTSTG_action.start(ta->side, ta->tech);
    else
        memset(&FIGHTSTG_action, 0, offsetof(BattleAction, start));
    if (finisher(row))
        say(ta, children, 2, 58, ta->side);
    else
        say(ta, children, 3, ta->side, ta->tech);
    // Sleep is noted before any damage, so that wakeUpOrCounter can tell a target that was already
    // asleep from one put to sleep by this attack.
    ta->asleep = battleActive(targetSide(ta))->flags & STATUS_SLEEP ? 1 : 0;
    ta->head.nextState(&ta->head);
}

// Applies the outcome settled in announceTech; nothing is rolled here. The order of the cases
// matters: a multi-hit is tested before a knock-out, and a plain hit is looked at only when
// neither effect is set.
void dealTechDamage(TechAction* ta, Task** children) {
    Task* task = &ta->head;
    const BattleAction& a = FIGHTSTG_action;
    const uint8_t target = targetSide(ta);
    BattleFighter* t = battleActive(target);
    children[0] = FIGHTSTG_createMessage();
    int32_t damage = 0;
    // Nothing is dealt in this case: the partner technique is queued and the sequence ends without
    // an aftermath.
    if (a.effects[EFFECT_ENEMY_ONLY]) {
        FIGHTSTG_queuePartnerTech(ta->tech);
        end(task);
        return;
    }
    if (a.effects[EFFECT_MULTI_HIT]) {
        if (techRow(ta)->effect == EFFECT_DOUBLE_MAGIC) {
            // The two hits of the double magic are not cut together; HP stops at 0.
            damage = a.hitDamage[0] + a.hitDamage[1];
            showInBox(ta, children, 4, target, damage);
        } else {
            showInBox(ta, children, 16, target, a.damage, a.hitsLanded);
            // The message shows the damage of one hit and the number of hits, while the target
            // loses the product. It is taken in 64 bits so that it cannot overflow before the cut
            // to DAMAGE_CAP.
            const int64_t total = (int64_t)a.damage * a.hitsLanded;
            damage = total > DAMAGE_CAP ? (int32_t)DAMAGE_CAP : (int32_t)total;
        }
    } else if (a.effects[EFFECT_KNOCK_OUT]) {
        // The damage stays 0 on this path, so the block below does not queue the knock-out a
        // second time.
        t->hp = 0;
        FIGHTSTG_queueKnockOut(target);
        FIGHTSTG_closeAtOnce(children[0]);
    } else if (a.hits[0]) {
        showInBox(ta, children, 4, target, a.damage);
        damage = a.damage;
    } else {
        showInBox(ta, children, 2, 29, target);
    }
    ta->damage = damage;
    int32_t fell = 0;
    if (damage != 0) {
        // With 120 HP, damage of 150 gives -30, which is stored as 0 and counts as a fall; damage
        // of exactly 120 does too.
        const int32_t hp = t->hp - damage;
        t->hp = (int16_t)(hp > 0 ? hp : 0);
        if (hp <= 0) {
            FIGHTSTG_queueKnockOut(target);
            fell = 1;
        }
    }
    toSubstate(task, SUB_AFTER);
    // The step serves as a flag for afterResult, where 1 means the target fell and the sequence
    // stops. It is set after the substate change so that the change cannot overwrite it.
    task->step = fell;
}

// ---- Item-like techniques ----

void reviveSide(TechAction* ta, Task** children) {
    Task* task = &ta->head;
    if (task->step == 0) {
        say(ta, children, 9, 0, 5);
        task->nextStep(task);
        return;
    }
    FIGHTSTG_reviveFallen();
    task->nextSubstate(task);
}

void restoreSide(TechAction* ta, Task** children) {
    Task* task = &ta->head;
    if (task->step == 0) {
        say(ta, children, 9, 0, 6);
        task->nextStep(task);
        return;
    }
    for (int32_t slot = 0; slot < BATTLE_SLOTS; slot++) FIGHTSTG_reviveFighter(TECH_RESTORE_SIDE, slot);
    task->nextSubstate(task);
}

// Techniques 190 to 197 form four pairs, the even one for the active fighter and the odd one for
// the whole side: 195 gives k = 2 and the side, 194 the same status for one fighter.
void cureStatusTech(TechAction* ta, Task** children) {
    Task* task = &ta->head;
    const int32_t k = (ta->tech - 190) / 2;
    const bool wholeSide = (ta->tech & 1) != 0;
    if (task->step == 0) {
        if (wholeSide) {
            say(ta, children, 9, ta->side, FIGHTSTG_statusTechArgs[k]);
        } else if (battleActive(ta->side)->flags & FIGHTSTG_statusTechFlags[k]) {
            say(ta, children, 2, FIGHTSTG_statusTechLines[k], ta->side);
        } else {
            // The active fighter has none of the matching flags, so the technique reports that and
            // skips the curing step. The side-wide form makes no such check and always goes on.
            say(ta, children, 1, 47);
            task->nextSubstate(task);
            return;
        }
        task->setStep(task, 1);
        return;
    }
    if (wholeSide) {
        for (int32_t slot = 0; slot < BATTLE_SLOTS; slot++)
            FIGHTSTG_events.funcs.cureStatus(ta->side, slot, ta->tech);
    } else {
        FIGHTSTG_events.funcs.cureStatus(ta->side, battleActiveSlot(ta->side), ta->tech);
    }
    task->nextSubstate(task);
}

int32_t missingHp(const BattleFighter& f) { return f.hp < f.maxHp ? f.maxHp - f.hp : 0; }
// The sum is taken in 32 bits and cut to the maximum before it is narrowed. Fallen fighters are
// not excluded here; the side-wide heal does that itself.
void healBy(BattleFighter& f, int32_t amount) {
    const int32_t hp = f.hp + amount;
    f.hp = (int16_t)(hp > f.maxHp ? f.maxHp : hp);
}

// Techniques below 187 heal the active fighter and the others the whole side. For one fighter the
// heal is first cut to what is missing, so 200 on a gap of 50 shows and stores 50.
void healWithTech(TechAction* ta, Task** children) {
    const int32_t h = FIGHTSTG_battleFuncs.computeHeal(ta->side, ta->tech);
    ta->heal = h;
    BattleFighter* side = FIGHTSTG_battle.state.fighters[sideIndex(ta->side)];
    if (ta->tech < 187) {
        BattleFighter* f = battleActive(ta->side);
        const int32_t missing = missingHp(*f);
        if (missing) {
            ta->heal = h < missing ? h : missing;
            say(ta, children, 8, ta->side, ta->heal);
            healBy(*f, ta->heal);
        } else {
            say(ta, children, 2, 47, ta->side);
        }
    } else {
        // One number has to stand for the side, so the message uses the largest gap among living
        // fighters. With a heal of 200 and gaps of 50 and 120 it shows 120, while each fighter is
        // filled up to its own maximum.
        int32_t missing = 0;
        for (int32_t slot = 0; slot < BATTLE_SLOTS; slot++)
            if (side[slot].id != 0 && side[slot].hp > 0 && missingHp(side[slot]) > missing)
                missing = missingHp(side[slot]);
        if (missing) {
            say(ta, children, 9, ta->side, 0, h < missing ? h : missing);
            for (int32_t slot = 0; slot < BATTLE_SLOTS; slot++)
                if (side[slot].id != 0 && side[slot].hp > 0) healBy(side[slot], h);
        } else {
            say(ta, children, 2, 47, ta->side);
        }
    }
    ta->head.nextSubstate(&ta->head);
}

// While a two-step technique is under way the substate stays SUB_RESULT, so this choice is made
// again on each call and must lead to the same function. Numbers not named here fall through to
// healing.
void useItemTech(TechAction* ta, Task** children) {
    Task* task = &ta->head;
    const int32_t tech = ta->tech;
    if (tech == TECH_REVIVE_SIDE) {
        reviveSide(ta, children);
    } else if (tech == TECH_RECOVERY) {
        FIGHTSTG_queueAutoRecoverEnd(ta->side);
        FIGHTSTG_queueRecovery(ta->side, battleActiveSlot(ta->side), TECH_RECOVERY);
        say(ta, children, 2, 39, ta->side);
        task->nextSubstate(task);
    } else if (tech >= 190 && tech <= 197) {
        cureStatusTech(ta, children);
    } else if (tech == TECH_RESTORE_SIDE) {
        restoreSide(ta, children);
    } else {
        healWithTech(ta, children);
    }
}

// ---- Support techniques ----

const TechBoost* boostRow(const TechBoost* table, int32_t tech) {
    for (; table->tech != -1; table++)
        if (table->tech == tech) return table;
    return nullptr;
}

void boostFighterStat(TechAction* ta, Task** children) {
    const TechBoost* row = boostRow(FIGHTSTG_techBoosts, ta->tech);
    if (!row) return;
    uint8_t t = ta->side;
    // The sign picks the side: a raise goes to the user and a drop to the opposing active fighter.
    // The setup can block drops by the player per stat: 207 lowers stat 2 and so checks
    // blocks[10].
    if (row->amount <= 0) {
        if (ta->side == SIDE_PLAYER && BATTLE_SETUP.blocks[BLOCK_LOWER_FIRST + row->stat]) {
            showInBox(ta, children, 1, 47);
            return;
        }
        t = opposingSide(ta->side);
    }
    const int32_t a = battleActiveSlot(t);
    FIGHTSTG_battleFuncs.changeBoost(t, a, row->stat, row->amount * techRow(ta)->effectPower);
    // Each boost is paired with a queued event that ends it, for the same side, slot and stat as
    // the change above.
    FIGHTSTG_queueBoostEnd(t, a, row->stat, ta->tech);
    showInBox(ta, children, 2, row->line, t);
}

// Each living fighter gets its own change and its own end event, while one message covers the
// side: 201 raises stat 1 and shows argument 8.
void boostSideStat(TechAction* ta, Task** children) {
    const TechBoost* row = boostRow(FIGHTSTG_sideBoosts, ta->tech);
    if (!row) return;
    const BattleFighter* side = FIGHTSTG_battle.state.fighters[sideIndex(ta->side)];
    for (int32_t slot = 0; slot < BATTLE_SLOTS; slot++)
        if (side[slot].id != 0 && side[slot].hp > 0) {
            FIGHTSTG_battleFuncs.changeBoost(ta->side, slot, row->stat, row->amount * techRow(ta)->effectPower);
            FIGHTSTG_queueBoostEnd(ta->side, slot, row->stat, ta->tech);
        }
    showInBox(ta, children, 9, ta->side, 7 + row->stat);
}

// MP moves from the player to the enemy whichever side ta->side names. With a maximum of 256 and a
// power of 32 the amount is 256 * 32 / 128 = 64, but a player with 40 MP loses 40. The message
// shows what was taken, even if the enemy's maximum cuts its gain.
void drainMp(TechAction* ta, Task** children) {
    BattleFighter* p = battleActive(SIDE_PLAYER);
    BattleFighter* e = battleActive(SIDE_ENEMY);
    if (p->mp <= 0) {
        showInBox(ta, children, 2, 47, SIDE_ENEMY);
        return;
    }
    int32_t amount = p->maxMp * techRow(ta)->effectPower / 128;
    if (amount > p->mp) amount = p->mp;
    const int32_t mp = e->mp + amount;
    e->mp = (int16_t)(mp > e->maxMp ? e->maxMp : mp);
    const int32_t left = p->mp - amount;
    p->mp = (int16_t)(left < 0 ? 0 : left);
    showInBox(ta, children, 18, SIDE_ENEMY, amount, 1);
}

void healEnemy(TechAction* ta, Task** children) {
    ta->heal = FIGHTSTG_battleFuncs.computeHeal(ta->side, 400);
    BattleFighter* e = battleActive(SIDE_ENEMY);
    healBy(*e, ta->heal);
    e->charge = 32;
    showInBox(ta, children, 2, 70, SIDE_ENEMY);
}

// The numbers tested here must agree with the two boost tables: a boost technique added to a table
// is not reached until it is also listed here, and one listed here needs a row there.
void useSupportTech(TechAction* ta, Task** children) {
    children[0] = FIGHTSTG_createMessage();
    const int32_t tech = ta->tech;
    BattleFuncs& rules = FIGHTSTG_battleFuncs;
    if (tech == 198 || tech == 200 || tech == 202 || (tech >= 204 && tech <= 208)) {
        boostFighterStat(ta, children);
    } else if (tech == 199 || tech == 201 || tech == 203) {
        boostSideStat(ta, children);
    } else if (tech == 209 || tech == 210) {
        // SUB_SCRIPT has already cleared the user's charge for this technique, so the value set
        // now lasts until a later one clears it.
        battleActive(ta->side)->charge = techRow(ta)->effectPower;
        showInBox(ta, children, 2, 54, ta->side);
    } else if (tech == 211 || tech == 212) {
        // Both rolls name the enemy as the user, and the message names the player as the one
        // restricted.
        const bool took = tech == 211 ? rules.rollNoSwitch(SIDE_ENEMY, tech) : rules.rollNoVaskvolve(SIDE_ENEMY, tech);
        if (took) {
            FIGHTSTG_startRestriction(tech);
            showInBox(ta, children, 2, tech == 211 ? 68 : 69, SIDE_PLAYER);
        } else {
            showInBox(ta, children, 1, 47);
        }
    } else if (tech == 391) {
        if (rules.rollDevaskvolve(SIDE_ENEMY, tech)) {
            FIGHTSTG_queueVaskdevolve();
            FIGHTSTG_closeAtOnce(children[0]);
        } else {
            showInBox(ta, children, 1, 47);
        }
    } else if (tech == 392) {
        drainMp(ta, children);
    } else if (tech == 400) {
        healEnemy(ta, children);
    } else {
        // A support technique without an effect has nothing to show.
        FIGHTSTG_closeAtOnce(children[0]);
    }
    ta->head.nextSubstate(&ta->head);
}

// The new boost replaces any element already set. With spirit 245 and a power of 20 the amount is
// 24 + 20 = 44, and the event that clears the field is queued with 245 * 12 + 1000 = 3940. The cap
// of 127 is applied before the amount is narrowed to 16 bits.
void boostFieldElement(TechAction* ta, Task** children) {
    const TechData* row = techRow(ta);
    const BattleStats* s = FIGHTSTG_battleFuncs.computeStats(ta->side, 1, battleActiveSlot(ta->side));
    const int32_t spirit = s->stats[2];
    ElementBoost& boost = FIGHTSTG_battle.state.boost;
    const int32_t amount = spirit / 10 + row->effectPower;
    boost.element = row->element;
    boost.amount = (int16_t)(amount > FIELD_BOOST_MAX ? FIELD_BOOST_MAX : amount);
    FIGHTSTG_queueClearField(spirit * 12 + 1000);
    say(ta, children, 1, boost.element + 97);
    ta->head.nextSubstate(&ta->head);
}

// ---- The aftermath ----

void startCounter(TechAction* ta, Task** children) {
    children[0] = FIGHTSTG_startCounterattack(targetSide(ta), ta->damage, finisher(techRow(ta)));
    toSubstate(&ta->head, SUB_COUNTER);
}

void wakeUpOrCounter(TechAction* ta, Task** children) {
    const uint8_t target = targetSide(ta);
    // A sleeping target never counters directly. It must have been asleep before the attack and
    // pass the wake-up test; if not, the sequence ends here without charging the gauge.
    if (battleActive(target)->flags & STATUS_SLEEP) {
        if (ta->asleep && FIGHTSTG_battleFuncs.testWakeUp(target, ta->damage)) {
            FIGHTSTG_wakeUp(children, ta->lines, target);
            toSubstate(&ta->head, SUB_WOKEN);
        } else {
            end(&ta->head);
        }
    } else if (techRow(ta)->icon == 2) {
        startCounter(ta, children);
    } else {
        toSubstate(&ta->head, SUB_CHARGE);
    }
}

// Techniques that are not attacks end here, as does an attack that felled its target. One that did
// damage goes on to its events, and one that did none is answered by the enemy only when the
// player used it in a battle of kind 6.
void afterResult(TechAction* ta, Task** children) {
    Task* task = &ta->head;
    const TechData* row = techRow(ta);
    if (!isAttack(row) || task->step != 0) {
        end(task);
    } else if (ta->damage != 0) {
        children[0] = FIGHTSTG_startActionEvents(ta->side);
        toSubstate(task, SUB_EVENTS);
    } else if (ta->side == SIDE_PLAYER && FIGHTSTG_battle.state.kind == 6) {
        toSubstate(task, SUB_ANSWER);
    } else {
        end(task);
    }
}

void showResult(TechAction* ta, Task** children) {
    switch (techRow(ta)->icon) {
        case 2:
        case 3: dealTechDamage(ta, children); break;
        case 4: useItemTech(ta, children); break;
        case 5: useSupportTech(ta, children); break;
        case 6: boostFieldElement(ta, children); break;
        // A row of no known kind would wait here forever: it ends, applying nothing.
        default: end(&ta->head); break;
    }
}

// A set child holds the sequence back, which is how messages, animations and events get their time
// before the next step. SUB_COUNTER has to be exempt because it watches the state of its child and
// would otherwise never see it leaving.
void runState1(TechAction* ta, Task** children) {
    Task* task = &ta->head;
    if (children[0] && task->substate != SUB_WAKE && task->substate != SUB_CHARGE && task->substate != SUB_COUNTER)
        return;
    switch (task->substate) {
        case SUB_SCRIPT:
            // An enemy-only effect has no animation and keeps the user's charge; dealTechDamage
            // then queues the partner technique in its place.
            if (FIGHTSTG_action.effects[EFFECT_ENEMY_ONLY]) {
                WFIGHTMN_endWeakness(ta->side);
            } else {
                children[0] = WFIGHTMN_startTech(ta->side, ta->tech);
                battleActive(ta->side)->charge = 0;
            }
            toSubstate(task, SUB_RESULT);
            return;
        case SUB_RESULT: showResult(ta, children); return;
        case SUB_AFTER: afterResult(ta, children); return;
        case SUB_EVENTS: toSubstate(task, SUB_WAKE); return;
        case SUB_WAKE: wakeUpOrCounter(ta, children); return;
        case SUB_CHARGE:
            WFIGHTMN_chargeGauge(ta->side, ta->damage);
            end(task);
            return;
        case SUB_COUNTER:
            if (!children[0]) {
                end(task);  // the counterattack took place and charged the gauge itself
            } else if (children[0]->state == TASK_LEAVING) {
                // A counterattack that is leaving has not charged the gauge, so it is done here.
                // Exactly one of the two branches accounts for the charge.
                WFIGHTMN_chargeGauge(ta->side, ta->damage);
                end(task);
            }
            return;
        case SUB_ANSWER:
            children[0] = FIGHTSTG_startEnemyAttack(1, finisher(techRow(ta)));
            // The next substate does nothing but end the task, and the wait at the top delays it
            // until the enemy's attack is over.
            toSubstate(task, SUB_ANSWERED);
            return;
        case SUB_ANSWERED: end(task); return;
        case SUB_WOKEN:
            // The split is the same as in wakeUpOrCounter, but the sleep test is not made again,
            // as the target has just been woken.
            if (techRow(ta)->icon == 2)
                startCounter(ta, children);
            else
                toSubstate(task, SUB_CHARGE);
            return;
        default: end(task); return;
    }
}

}  // namespace

// Gives null when the task cannot be created. Side and technique are filled in after creation, so
// they must be set before the first update, which already reads both.
Task* FIGHTSTG_startTechAction(uint8_t side, int32_t tech) {
    Task* t = createTask(FIGHTSTG_updateTechAction, sizeof(TechAction), sizeof(Task*));
    if (!t) return nullptr;
    // The cast relies on the task head being the first member of TechAction, and on the size
    // passed above being that of the whole structure.
    TechAction* ta = reinterpret_cast<TechAction*>(t);
    ta->side = side;
    ta->tech = tech;
    return t;
}

// The announcement takes one update of its own, and its message then holds back the first
// substate. States other than the first and the running one do nothing here.
void FIGHTSTG_updateTechAction(Task* task, Task** children) {
    TechAction* ta = reinterpret_cast<TechAction*>(task);
    if (task->state == TASK_FIRST)
        announceTech(ta, children);
    else if (task->state == TASK_RUNNING)
        runState1(ta, children);
}
