// A battle item: announced, animated, applied and then taken from the
// stock. Items act by their base number, so an item a mod adds acts as the
// disc item it derives from; their records give at most an amount. They
// always act for the player's side: on the active partner, the active enemy
// or the whole party.
#include "battle/battle_mode/action.h"

#include "battle/battle_mode/battle_script.h"
#include "battle/battle_mode/rules.h"
#include "battle/normal_battle/setup.h"
#include "battle/normal_battle/turn_loop.h"
#include "engine/game_state.h"
#include "engine/items.h"
#include "engine/random.h"
#include "pc/ext_tables.h"
#include "shared/battle_records.h"
#include "battle/battle_mode/battle_script.h"

// Runs an item's use as one task with a single child slot, for a text, a script or an attack; the
// task moves on when that slot is empty. Its first state announces the item, then starts a script
// chosen by base number, and some items already fix their damage, element or lowered stat there.
// The running state applies the effect from those stored values, shows its line, takes one from
// the stock and ends. So the script must be set up before the effect runs, and both must agree on
// the outcome.
const ItemScript FIGHTSTG_itemScripts[16] = {
    {43, 33, 31}, {44, 33, 31}, {45, 33, 31}, {46, 33, 31}, {66, 34, 31}, {67, 34, 31}, {68, 34, 31}, {69, 34, 31},
    {70, 35, 31}, {71, 33, 31}, {72, 40, 31}, {73, 36, 31}, {74, 38, 31}, {75, 46, 30}, {76, 46, 30}, {-1, 0, 0},
};
// Indexed by base number minus 66, so the rows must stay in the order of items 66 to 69. The last
// flag, 63, covers six bits, and one of them set is enough for that item to work.
const StatusCure FIGHTSTG_itemCures[4] = {{40, 1, 190}, {41, 2, 192}, {42, 4, 194}, {44, 63, 196}};

namespace {

enum {
    BLOCK_CONFUSION = 2,
    BLOCK_DRAIN = 5,
    BLOCK_LOWER_ATTACK = 8,
    BLOCK_LOWER_DEFENSE = 9,
    BLOCK_LOWER_SPEED = 10,
    BOOST_STRENGTH = 0,
    BOOST_DEFENSE = 1,
    BOOST_SPEED = 2,
    GAUGE_ITEM_MAX = 999,
    MAGIC_ITEM_TECH = 137,
    FIELD_BOOST_AMOUNT = 64,
    FIELD_BOOST_RANDOM = 127,
    // Steps of the effect substate.
    PARTNER_CONFUSION_NEXT = 1,
};

// Branches go by this number, while amount, announcement and stock use the item's own number.
int32_t baseOf(const BattleItem* it) { return pcItemBase(it->item); }
int32_t amountOf(const BattleItem* it) {
    // An item without a record or without data has amount 0.
    const ItemInfo* info = ITEM_FUNCS.get(it->item);
    return info && info->data ? static_cast<const ItemEffect*>(info->data)->amount : 0;
}
BattleFighter* partner() { return battleActive(SIDE_PLAYER); }
BattleFighter* enemy() { return battleActive(SIDE_ENEMY); }
bool blocked(int32_t block) { return BATTLE_SETUP.blocks[block] != 0; }
void end(Task* task) { task->setState(task, TASK_DESTROY); }

void say(BattleItem* it, Task** children, int32_t type, int32_t d0, int32_t d1 = 0, int32_t d2 = 0) {
    FIGHTSTG_say(children, it->lines, type, d0, d1, d2);
}

// A stat of the side's active fighter with its current boost, and without it.
int32_t boosted(uint8_t side, int32_t kind) {
    // Each call refills the shared stats record, so the value must be read before the next call
    // and computed anew after a boost has changed.
    FIGHTSTG_battleFuncs.computeStats(side, 0, battleActiveSlot(side));
    return FIGHTSTG_battleFuncs.stats[1].stats[FIGHTSTG_boostStats[kind]];
}
// The boost is taken off by plain subtraction, which holds as long as computeStats adds it the
// same way.
int32_t unboosted(uint8_t side, int32_t kind) { return boosted(side, kind) - battleActive(side)->boosts[kind]; }

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

void setBoost(uint8_t side, int32_t kind, int32_t value) { battleActive(side)->boosts[kind] = (int16_t)value; }
int32_t boostOf(uint8_t side, int32_t kind) { return battleActive(side)->boosts[kind]; }

// Raise one kind by amount 128ths of its stat (at most the stat itself).
void raiseBoost(uint8_t side, int32_t kind, int32_t amount) {
    const int32_t s = unboosted(side, kind);
    // A stat of 200 and amount 64 add 100; on top of an existing 150 that would be 250, so the
    // boost stops at 200.
    const int32_t v = boostOf(side, kind) + s * amount / 128;
    setBoost(side, kind, v > s ? s : v);
}
// Lower one kind by `by` (at least minus half the stat).
void lowerBoost(uint8_t side, int32_t kind, int32_t by) {
    const int32_t s = unboosted(side, kind);
    const int32_t v = boostOf(side, kind) - by;
    setBoost(side, kind, v < -(s / 2) ? -(s / 2) : v);
}
void endBoost(uint8_t side, int32_t kind) { FIGHTSTG_queueBoostEnd(side, battleActiveSlot(side), kind, 0); }

// ---- Script-step set-ups ----

BattleScript* newScript(Task** children, int32_t index) {
    BattleScript* s = FIGHTSTG_createBattleScript();
    // The slot is what tells the task that a script is running, so a failed creation leaves it
    // empty and the item goes on without one.
    children[0] = s ? &s->task : nullptr;
    if (!s) return nullptr;
    s->enemy = SIDE_PLAYER;
    s->index = index;
    s->stage = -1;
    return s;
}

void look(BattleScript* s, int32_t effect, int32_t sound) {
    if (!s) return;
    s->effect = effect;
    s->sound = sound;
}

void setUpDrain(BattleItem* it, BattleScript* s) {
    look(s, 28, 39);
    int32_t outcome;
    if (blocked(BLOCK_DRAIN)) {
        outcome = SCRIPT_MISSED;
    } else {
        // The damage is fixed here and reused when the effect is applied: a maximum of 503 HP
        // gives 100.
        it->damage = enemy()->maxHp / 5;
        // Damage equal to the HP left counts as a fall, the same limit as in drainEnemy.
        if (it->damage < enemy()->hp) {
            outcome = SCRIPT_STANDS;
            WFIGHTMN_setIdleMotion(SIDE_ENEMY, it->damage);
            WFIGHTMN_setIdleMotion(SIDE_PLAYER, -it->damage);
        } else {
            outcome = SCRIPT_FALLS;
            it->head.counter = 1;  // the enemy will fall: no second script
        }
    }
    if (s) s->hits[3] = outcome;
}

// The stat swap: the greater of strength and defense drops to the other.
void lowerEnemyStat(BattleItem* it, BattleScript* s) {
    // Both stats are read before either boost is changed. With strength 120, defense 90 and no
    // boost, strength gets -30 and becomes 90; with defense 40, the -80 needed stops at the floor
    // of -60.
    const int32_t a = boosted(SIDE_ENEMY, BOOST_STRENGTH);
    const int32_t d = boosted(SIDE_ENEMY, BOOST_DEFENSE);
    // Kept for showLoweredStat, which reports the change made here; 0 means equal stats or a
    // block.
    it->lowered = 0;
    if (a > d && !blocked(BLOCK_LOWER_ATTACK)) {
        const int32_t floor = -(unboosted(SIDE_ENEMY, BOOST_STRENGTH) / 2);
        const int32_t v = boostOf(SIDE_ENEMY, BOOST_STRENGTH) + d - a;
        setBoost(SIDE_ENEMY, BOOST_STRENGTH, v < floor ? floor : v);
        it->lowered = 1;
    } else if (a < d && !blocked(BLOCK_LOWER_DEFENSE)) {
        const int32_t floor = -(unboosted(SIDE_ENEMY, BOOST_DEFENSE) / 2);
        const int32_t v = boostOf(SIDE_ENEMY, BOOST_DEFENSE) + a - d;
        setBoost(SIDE_ENEMY, BOOST_DEFENSE, v < floor ? floor : v);
        it->lowered = 2;
    }
    if (it->lowered == 1) look(s, 37, 49);
    else if (it->lowered == 2) look(s, 39, 49);
    else look(s, 46, 30);
}

void setUpItemTech(BattleItem* it, BattleScript* s) {
    const TechData* row = rulesTech(MAGIC_ITEM_TECH);
    it->damage = WFIGHTMN_limitDamage(SIDE_PLAYER, FIGHTSTG_battleFuncs.computeMagicDamage(SIDE_PLAYER, MAGIC_ITEM_TECH), 0);
    int32_t outcome = SCRIPT_MISSED;
    if (it->damage > 0 && it->damage < enemy()->hp) {
        outcome = SCRIPT_STANDS;
        WFIGHTMN_setIdleMotion(SIDE_ENEMY, it->damage);
    } else if (it->damage > 0) {
        outcome = SCRIPT_FALLS;
    }
    // Checked only now, because the damage must be stored even when no script could be created.
    if (!s) return;
    s->stage = row->scriptStage;
    s->effect = row->scriptEffect;
    s->sound = row->scriptSound;
    s->hits[3] = outcome;
}

void setItemScript(BattleItem* it, BattleScript* s, int32_t base) {
    int32_t effect = 0, sound = 0;
    // A base number not in the table gets effect 0 and sound 0; the row with -1 ends the search
    // and must stay last.
    for (const ItemScript* r = FIGHTSTG_itemScripts; r->item != -1; r++)
        if (r->item == base) {
            effect = r->effect;
            sound = r->sound;
            break;
        }
    look(s, effect, sound);
    pcItemScriptLog(it->item, effect, sound);
    // A gain in HP is passed as a negative amount, a loss as a positive one.
    if (base >= 43 && base <= 46) WFIGHTMN_setIdleMotion(SIDE_PLAYER, -amountOf(it));
    if (base == 71) WFIGHTMN_setIdleMotion(SIDE_PLAYER, -(partner()->maxHp / 2));
}

void startItemScript(BattleItem* it, Task** children) {
    const int32_t base = baseOf(it);
    BattleScript* s;
    if (base >= 77 && base <= 83) {
        s = newScript(children, 15);
        // The stages lie three apart: 77 gives 34 and 83 gives 52.
        if (s) s->stage = base * 3 - 197;
        look(s, 2, 57);
    } else if (base == 84) {
        // Unsigned, so the remainder cannot be negative: the element is 2 to 8. It is drawn here
        // because the script and the later boost need the same one.
        it->element = (int32_t)((uint32_t)RANDOM.next() % 7) + 2;
        s = newScript(children, 15);
        // Matches the fixed items: element 2 gives 34, as base 77 does.
        if (s) s->stage = it->element * 3 + 28;
        look(s, 2, 57);
    } else if (base == 85) {
        setUpDrain(it, newScript(children, 14));
    } else if (base == 86) {
        look(newScript(children, 17), 21, 27);
    } else if (base == 87) {
        look(newScript(children, 17), 39, 49);
    } else if (base == 89) {
        look(newScript(children, 17), 41, 49);
    } else if (base == 88) {
        lowerEnemyStat(it, newScript(children, 17));
    } else if (base == 90) {
        setUpItemTech(it, newScript(children, 14));
    } else {
        setItemScript(it, newScript(children, 10), base);
    }
    // Comes after the set-up because the tech item's damage is computed there.
    if (FIGHTSTG_battle.state.kind == 6) {
        if (base == 90)
            WFIGHTMN_countHit(SIDE_PLAYER, it->damage);
        else
            WFIGHTMN_endWeakness(SIDE_PLAYER);
    }
}

// ---- Effects ----

void healPartner(BattleItem* it, Task** children) {
    BattleFighter* p = partner();
    // HP above the maximum counts as nothing missing instead of giving a negative amount.
    const int32_t missing = p->maxHp > p->hp ? p->maxHp - p->hp : 0;
    if (missing == 0) {
        say(it, children, 1, 47);
        return;
    }
    const int32_t amount = amountOf(it);
    // At 180 of 200 HP an amount of 50 heals 20, and the line shows 20.
    const int32_t healed = amount < missing ? amount : missing;
    p->hp = (int16_t)(p->hp + healed);
    say(it, children, 8, SIDE_PLAYER, healed);
}

void cureStatus(BattleItem* it, Task** children, int32_t base) {
    const StatusCure& cure = FIGHTSTG_itemCures[base - 66];
    if (!(partner()->flags & cure.flag)) {
        say(it, children, 1, 47);
        return;
    }
    FIGHTSTG_events.funcs.cureStatus(SIDE_PLAYER, battleActiveSlot(SIDE_PLAYER), cure.item);
    say(it, children, 2, cure.message, SIDE_PLAYER);
}

void restoreHalfHpMp(BattleItem* it, Task** children) {
    BattleFighter* p = partner();
    if (p->hp >= p->maxHp && p->mp >= p->maxMp) {
        say(it, children, 1, 47);
        return;
    }
    // The upper bound is never below the present value, so HP above the maximum is kept, not cut:
    // 120 of 200 becomes 200, while 250 of 200 stays 250.
    p->hp = (int16_t)clamp(p->hp + p->maxHp / 2, p->hp, p->maxHp > p->hp ? p->maxHp : p->hp);
    p->mp = (int16_t)clamp(p->mp + p->maxMp / 2, p->mp, p->maxMp > p->mp ? p->maxMp : p->mp);
    say(it, children, 2, 59, SIDE_PLAYER);
}

void boostSpeed(BattleItem* it, Task** children) {
    raiseBoost(SIDE_PLAYER, BOOST_SPEED, amountOf(it));
    endBoost(SIDE_PLAYER, BOOST_SPEED);
    say(it, children, 7, 50, SIDE_PLAYER, battleActiveSlot(SIDE_PLAYER));
}

// One kind up by amount 128ths, the other down by amount 512ths.
void trade(BattleItem* it, Task** children, int32_t up, int32_t down, int32_t line) {
    const int32_t amount = amountOf(it);
    raiseBoost(SIDE_PLAYER, up, amount);
    // With amount 64 and both stats at 200, one boost gains 100 and the other loses 25.
    lowerBoost(SIDE_PLAYER, down, unboosted(SIDE_PLAYER, down) * amount / 512);
    endBoost(SIDE_PLAYER, BOOST_STRENGTH);
    endBoost(SIDE_PLAYER, BOOST_DEFENSE);
    say(it, children, 2, line, SIDE_PLAYER);
}

void startSpecial(BattleItem* it, Task** children) {
    partner()->special = 1;
    say(it, children, 2, 62, SIDE_PLAYER);
}

void fillGauge(BattleItem* it, Task** children) {
    const int32_t p = GAME.funcs.getPartyMember(battleActiveSlot(SIDE_PLAYER));
    if (p >= 0 && p < 8) {
        int16_t& gauge = BATTLE_SETUP.gauges[p];
        // Never to 1000: the item alone starts no blast (and a full gauge stays full).
        const int32_t sum = gauge + amountOf(it);
        if (gauge < GAUGE_ITEM_MAX) gauge = (int16_t)(sum > GAUGE_ITEM_MAX ? GAUGE_ITEM_MAX : sum);
    }
    say(it, children, 2, 63, SIDE_PLAYER);
}

void boostElement(BattleItem* it, Task** children, int32_t element, int32_t amount, int32_t line) {
    // The battle state holds one element boost, so a second such item replaces the first.
    ElementBoost& b = FIGHTSTG_battle.state.boost;
    b.element = (int16_t)element;
    b.amount = (int16_t)amount;
    FIGHTSTG_queueClearField(FIGHTSTG_getEventDelay(SIDE_PLAYER, 8));
    say(it, children, 1, line);
}

void drainEnemy(BattleItem* it, Task** children) {
    if (blocked(BLOCK_DRAIN)) {
        say(it, children, 1, 47);
        return;
    }
    BattleFighter* e = enemy();
    if (e->hp - it->damage > 0) {
        say(it, children, 20, SIDE_ENEMY, it->damage);
        e->hp = (int16_t)(e->hp - it->damage);
        BattleFighter* p = partner();
        // The partner gains HP in this branch alone, in line with the second script, which is
        // skipped when the enemy falls.
        p->hp = (int16_t)clamp(p->hp + it->damage, p->hp, p->maxHp > p->hp ? p->maxHp : p->hp);
    } else {
        say(it, children, 4, SIDE_ENEMY, it->damage);
        e->hp = 0;
        FIGHTSTG_queueKnockOut(SIDE_ENEMY);
    }
}

void confuseFighters(BattleItem* it, Task** children) {
    if ((RANDOM.next() & 1) && !blocked(BLOCK_CONFUSION)) {
        FIGHTSTG_inflictConfusion(SIDE_ENEMY, 0, (uint8_t)amountOf(it));
        say(it, children, 2, 32, SIDE_ENEMY);
        // One in four of the successes, so about one use in eight, also confuses the partner;
        // runEffectState picks up the step after this line has closed.
        if ((RANDOM.next() & 3) == 0) it->head.step = PARTNER_CONFUSION_NEXT;
    } else {
        say(it, children, 1, 47);
    }
}

void weakenEnemyDefense(BattleItem* it, Task** children) {
    // A block on lowering defense stops the whole item, the gain in strength too.
    if (blocked(BLOCK_LOWER_DEFENSE)) {
        say(it, children, 1, 47);
        return;
    }
    const int32_t a = boosted(SIDE_ENEMY, BOOST_STRENGTH);
    const int32_t d = boosted(SIDE_ENEMY, BOOST_DEFENSE);
    const int32_t s = unboosted(SIDE_ENEMY, BOOST_STRENGTH);
    // Both stats were read with their boosts: strength 100 adds 30 and defense 80 loses 40, within
    // the usual limits.
    const int32_t up = boostOf(SIDE_ENEMY, BOOST_STRENGTH) + a * 3 / 10;
    setBoost(SIDE_ENEMY, BOOST_STRENGTH, up > s ? s : up);
    lowerBoost(SIDE_ENEMY, BOOST_DEFENSE, d / 2);
    endBoost(SIDE_ENEMY, BOOST_STRENGTH);
    endBoost(SIDE_ENEMY, BOOST_DEFENSE);
    say(it, children, 2, 64, SIDE_ENEMY);
}

void showLoweredStat(BattleItem* it, Task** children) {
    if (it->lowered == 0) {
        say(it, children, 1, 47);
        return;
    }
    const int32_t kind = it->lowered == 1 ? BOOST_STRENGTH : BOOST_DEFENSE;
    // The boost itself was changed when the script started; only its end and the line are left.
    endBoost(SIDE_ENEMY, kind);
    say(it, children, 2, kind == BOOST_STRENGTH ? 51 : 52, SIDE_ENEMY, battleActiveSlot(SIDE_ENEMY));
}

void lowerEnemySpeed(BattleItem* it, Task** children) {
    if (blocked(BLOCK_LOWER_SPEED)) {
        say(it, children, 1, 47);
        return;
    }
    lowerBoost(SIDE_ENEMY, BOOST_SPEED, unboosted(SIDE_ENEMY, BOOST_SPEED) * amountOf(it) / 128);
    endBoost(SIDE_ENEMY, BOOST_SPEED);
    say(it, children, 2, 53, SIDE_ENEMY, battleActiveSlot(SIDE_ENEMY));
}

void damageEnemy(BattleItem* it, Task** children) {
    if (it->damage < 1) {
        say(it, children, 2, 29, SIDE_ENEMY);
        return;
    }
    say(it, children, 4, SIDE_ENEMY, it->damage);
    BattleFighter* e = enemy();
    const int32_t hp = e->hp - it->damage;
    e->hp = (int16_t)(hp > 0 ? hp : 0);
    if (hp <= 0) FIGHTSTG_queueKnockOut(SIDE_ENEMY);
}

void applyEffect(BattleItem* it, Task** children, int32_t base) {
    switch (base) {
        case 66:
        case 67:
        case 68:
        case 69: cureStatus(it, children, base); break;
        case 71: restoreHalfHpMp(it, children); break;
        case 72: boostSpeed(it, children); break;
        case 73: trade(it, children, BOOST_STRENGTH, BOOST_DEFENSE, 60); break;
        case 74: trade(it, children, BOOST_DEFENSE, BOOST_STRENGTH, 61); break;
        case 75: startSpecial(it, children); break;
        case 76: fillGauge(it, children); break;
        case 77:
        case 78:
        case 79:
        case 80:
        case 81:
        case 82:
        case 83: boostElement(it, children, base - 75, FIELD_BOOST_AMOUNT, base + 22); break;
        case 84: boostElement(it, children, it->element, FIELD_BOOST_RANDOM, it->element + 97); break;
        case 85: drainEnemy(it, children); break;
        case 86: confuseFighters(it, children); break;
        case 87: weakenEnemyDefense(it, children); break;
        case 88: showLoweredStat(it, children); break;
        case 89: lowerEnemySpeed(it, children); break;
        case 90: damageEnemy(it, children); break;
        // A base number without a case heals by the item's amount, 43 to 46 included.
        default: healPartner(it, children); break;
    }
}

void takeOne(const BattleItem* it) {
    int8_t* count = pcItemCountRef(it->item);
    if (*count > 0) *count = (int8_t)(*count - 1);
}

// The revive item's own steps: the list of the fallen, their revival, the item.
void reviveParty(BattleItem* it, Task** children) {
    Task* task = &it->head;
    // Step 0 opens the list, and runEffectState comes back here only once it has closed. The item
    // is taken here because this path never reaches substate 2.
    if (task->step == 0) {
        say(it, children, 9, SIDE_PLAYER, 5);
        task->step = 1;
        return;
    }
    FIGHTSTG_reviveFallen();
    takeOne(it);
    end(task);
}

void runEffectState(BattleItem* it, Task** children) {
    Task* task = &it->head;
    const int32_t base = baseOf(it);
    if (children[0]) return;
    switch (task->substate) {
        case 0: task->nextSubstate(task); return;
        case 1:
            if (base == 70) {
                reviveParty(it, children);
                return;
            }
            applyEffect(it, children, base);
            {
                // The step is put back because it may carry confuseFighters' request, which would
                // be lost with the change of substate.
                const int32_t step = task->step;
                task->setSubstate(task, 2);
                task->step = step;
            }
            return;
        case 2:
            if (task->step == PARTNER_CONFUSION_NEXT) {
                FIGHTSTG_inflictConfusion(SIDE_PLAYER, 0, (uint8_t)amountOf(it));
                say(it, children, 2, 32, SIDE_PLAYER);
                // Cleared so that the next pass takes the item instead of confusing the partner
                // again.
                task->step = 0;
                return;
            }
            // Reached even when the item had no effect, so it is used up all the same.
            takeOne(it);
            if (base == 85 && FIGHTSTG_battle.state.kind == 6) {
                // The attack takes the child slot, and substate 3 ends the item once that is
                // empty.
                children[0] = FIGHTSTG_startEnemyAttack(1, 0);
                task->setSubstate(task, 3);
            } else {
                end(task);
            }
            return;
        default: end(task); return;
    }
}

}  // namespace

// Returns 1 once the scripts are over. Step 0 starts one, step 1 waits for it and may start the
// drain's second, step 2 waits for that one.
int32_t FIGHTSTG_runItemScript(Task* task, Task** children) {
    BattleItem* it = reinterpret_cast<BattleItem*>(task);
    switch (task->step) {
        case 0:
            startItemScript(it, children);
            task->step = 1;  // the counter keeps the drain's fall
            return 0;
        case 1:
            if (children[0]) return 0;
            // A counter of 0 means that the enemy survived the drain; setUpDrain sets it to 1 for
            // a fall.
            if (baseOf(it) == 85 && task->counter == 0 && !blocked(BLOCK_DRAIN)) {
                // The drained HP reaching the partner.
                look(newScript(children, 10), 33, 31);
                task->step = 2;
                return 0;
            }
            return 1;
        default: return children[0] ? 0 : 1;
    }
}

Task* FIGHTSTG_startItem(int32_t item) {
    Task* t = createTask(FIGHTSTG_updateItem, sizeof(BattleItem), sizeof(Task*));
    if (t) reinterpret_cast<BattleItem*>(t)->item = item;
    return t;
}

void FIGHTSTG_updateItem(Task* task, Task** children) {
    BattleItem* it = reinterpret_cast<BattleItem*>(task);
    if (task->state == TASK_RUNNING) {
        runEffectState(it, children);
        return;
    }
    if (task->state != TASK_FIRST) return;
    if (task->substate == 0) {
        say(it, children, 14, SIDE_PLAYER, it->item);
        task->nextSubstate(task);
    } else if (task->step != 0 || !children[0]) {
        // Once the announcement has ended, the script runs until it is done.
        if (FIGHTSTG_runItemScript(task, children)) task->nextState(task);
    }
}
