// Settling a technique use before anything shows: the first hit and its
// damage, further hits, and what the technique's effect code (or, for a
// partner's plain attack, the worn weapon) would do. Everything goes into
// FIGHTSTG_action as marks; nothing is inflicted here, the follow-up task
// does that after the damage has been shown.
#include "battle/battle_mode/action.h"

#include <cstring>

#include "battle/battle_mode/rules.h"
#include "battle/normal_battle/turn_loop.h"
#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/random.h"
#include "shared/battle_records.h"

namespace {

// The WEAPON_ values index BattleStats::statuses, and tryWeaponEffects copies exactly these five
// entries, so a sixth status would need a larger copy there. HITS_MAX bounds the writes to
// BattleAction::hits.
enum {
    TECH_DOUBLE_FIRST = 441,
    TECH_DOUBLE_SECOND = 442,
    ITEM_NAMES_FILE = 106,
    BLOCK_LOWER_ATTACK = 8,
    WEAPON_POISON = 0,
    WEAPON_PARALYSIS = 1,
    WEAPON_CONFUSION = 2,
    WEAPON_KNOCK_OUT = 3,
    WEAPON_DRAIN = 4,
    HITS_MAX = 4,
};

const TechData* actionTech() { return rulesTech(FIGHTSTG_action.tech); }
BattleFuncs& rules() { return FIGHTSTG_battleFuncs; }

// The acting side's stats into stats[0].
const BattleStats& actorStats() {
    return *rules().computeStats(FIGHTSTG_action.side, 1, battleActiveSlot(FIGHTSTG_action.side));
}

// A status strength: the technique's own power, else the weapon's; twice
// that under the special mark; kept as one byte.
uint8_t strength(int32_t weaponPower) {
    // Effects 0 and 1 have no routine of their own, so a status rolled under them comes from the
    // weapon and takes its power. The cast keeps the low byte: a power of 130 doubled is 260 and
    // comes back as 4.
    const TechData* row = actionTech();
    int32_t s = row->effect >= 2 ? row->effectPower : weaponPower;
    if (battleActive(FIGHTSTG_action.side)->special) s *= 2;
    return (uint8_t)s;
}

// A code outside the array is dropped without notice, and the value is cut to its low byte, so a
// multiple of 256 leaves the same 0 as no mark at all.
void mark(int32_t code, int32_t value) {
    if (code >= 0 && code < ACTION_EFFECTS) FIGHTSTG_action.effects[code] = (uint8_t)value;
}

// A status roll of the acting side; after it stats[0] holds the actor.
template <int32_t Weapon, int32_t Code>
void tryStatus(BattleRoll roll) {
    if (!roll(FIGHTSTG_action.side, FIGHTSTG_action.tech)) return;
    // The weapon's power is read only after the roll, because the roll is what puts the actor into
    // stats[0].
    mark(Code, strength(rules().stats[0].statuses[Weapon].power));
}

// Gives null when the active slot holds no party member; raiseStatus then does nothing.
PartnerStats* activePartnerStats() {
    const int32_t p = GAME.funcs.getPartyMember(battleActiveSlot(SIDE_PLAYER));
    return p >= 0 ? GAME.funcs.getPartnerStats(p) : nullptr;
}

// Adds to the partner's stats record at once, so every call counts, and it works on the player's
// active partner whichever side acts.
void raiseStatus(int32_t i, int32_t amount) {
    PartnerStats* ps = activePartnerStats();
    if (ps && i >= 0 && i < 3) ps->status[i] = (int16_t)(ps->status[i] + amount);
}

// The boost change is made at once with the power negated, and its end is queued for the same
// side, slot and kind, so the two calls must stay matched. Callers pass kind 0 for attack and 1
// for defense.
void lowerStat(int32_t kind, int32_t code) {
    BattleAction& a = FIGHTSTG_action;
    const uint8_t target = opposingSide(a.side);
    const int32_t slot = battleActiveSlot(target);
    const int32_t power = actionTech()->effectPower;
    rules().changeBoost(target, slot, kind, -power);
    FIGHTSTG_queueBoostEnd(target, slot, kind, a.tech);
    mark(code, power);
}

// The worn weapon's hit effects of a partner's plain attack, in this order.
void tryWeaponEffects() {
    // The chances are copied first because each roll below writes stats[0] again; all five tests
    // then look at one and the same computation.
    HitStatus weapon[5];
    memcpy(weapon, actorStats().statuses, sizeof weapon);
    if (weapon[WEAPON_POISON].chance) FIGHTSTG_tryPoison();
    if (weapon[WEAPON_PARALYSIS].chance) FIGHTSTG_tryParalysis();
    if (weapon[WEAPON_CONFUSION].chance) FIGHTSTG_tryConfusion();
    if (weapon[WEAPON_KNOCK_OUT].chance) FIGHTSTG_tryKnockOut();
    if (weapon[WEAPON_DRAIN].chance) FIGHTSTG_tryDrain();
}

typedef void (*EffectRoutine)();

// Effect codes 0-34; codes without a routine mark nothing. The refused
// first-only technique (10) is marked by the settlement itself.
const EffectRoutine effectRoutines[EFFECT_DISPATCH_LAST + 1] = {
    nullptr,
    nullptr,
    FIGHTSTG_tryPoison,
    FIGHTSTG_tryParalysis,
    FIGHTSTG_tryConfusion,
    FIGHTSTG_trySleep,
    FIGHTSTG_tryKnockOut,
    nullptr,
    FIGHTSTG_tryDrain,
    FIGHTSTG_rollMultiHit,
    nullptr,
    FIGHTSTG_markCritical,
    FIGHTSTG_trySteal,
    FIGHTSTG_tryNoSwitch,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    FIGHTSTG_lowerAttack,
    FIGHTSTG_lowerDefense,
    nullptr,
    FIGHTSTG_drainMp,
    nullptr,
    FIGHTSTG_startDoubleMagic,
    FIGHTSTG_raiseOneStatus,
    FIGHTSTG_raiseEachStatus,
    FIGHTSTG_raiseAllStatus,
};

// The first-only technique is refused to the player always, and to an enemy
// for any of its techniques but the first.
bool refusedFirstOnly(uint8_t side, int32_t tech) {
    if (side == SIDE_PLAYER) return true;
    // An enemy without a battle table entry has no known first technique and is refused as well.
    const BattleTableEntry* entry = FIGHTSTG_battleTableFunc(battleActive(SIDE_ENEMY)->id);
    return !entry || entry->techs[0] != tech;
}

// Rolls the first hit, then works out the damage even on a miss, since a later hit of a multi-hit
// technique may still land. It counts on startAction having cleared the action, so that hitCount
// goes from 0 to 1.
void settleAttack(const TechData* row, BattleRoll roll, int32_t (*damage)(uint8_t, int32_t), bool physical) {
    BattleAction& a = FIGHTSTG_action;
    a.hits[0] = roll(a.side, a.tech) ? 1 : 0;
    a.hitCount += 1;
    a.damage = damage(a.side, a.tech);
    // A technique with an effect of its own returns from this branch, so it never gets the
    // weapon's effects on top.
    if (row->effect >= 2) {
        // Multi-hit goes on after a missed first hit; the other effects need that hit to have
        // landed.
        if (row->effect == EFFECT_MULTI_HIT)
            FIGHTSTG_rollMultiHit();
        else if (a.hits[0])
            FIGHTSTG_applyTechEffect();
        return;
    }
    if (!physical || a.side != SIDE_PLAYER) return;
    if (row->script == 11 || row->script == 12) return;
    // A triple-hit weapon gives its extra hits in place of its status effects, not along with
    // them.
    if (actorStats().tripleHit)
        FIGHTSTG_rollMultiHit();
    else if (a.hits[0])
        tryWeaponEffects();
}

}  // namespace

void FIGHTSTG_startAction(uint8_t side, int32_t tech) {
    BattleAction& a = FIGHTSTG_action;
    // Clears just the fields in front of start; that member and what follows it keep their values
    // from one action to the next. The routines below rely on zeroed hits, damage and marks, so
    // this must come first.
    memset(&a, 0, offsetof(BattleAction, start));
    a.side = side;
    a.tech = tech;
    const TechData* row = actionTech();
    // The effect is tested before the icon, so double magic and end-battle do their own hit rolls
    // and skip settleAttack. A technique with neither special effect nor icon 2 or 3 ends with no
    // hit and no damage.
    if (row->effect == EFFECT_DOUBLE_MAGIC) {
        FIGHTSTG_startDoubleMagic();
    } else if (row->effect == EFFECT_END_BATTLE) {
        FIGHTSTG_startEndBattle();
    } else if (row->effect == EFFECT_ENEMY_ONLY && refusedFirstOnly(side, tech)) {
        FIGHTSTG_markEnemyOnly();
        return;
    } else if (row->icon == 2) {
        settleAttack(row, rules().rollHit, rules().computeDamage, true);
    } else if (row->icon == 3) {
        settleAttack(row, rules().rollMagicHit, rules().computeMagicDamage, false);
    }
    // The landed hits are passed on only under the multi-hit mark; otherwise the limit gets 0.
    // Per-hit damage in hitDamage is not touched here.
    if (FIGHTSTG_battle.state.kind != 0)
        a.damage = WFIGHTMN_limitDamage(side, a.damage, a.effects[EFFECT_MULTI_HIT] ? a.hitsLanded : 0);
}

void FIGHTSTG_applyTechEffect() {
    const int32_t code = actionTech()->effect;
    // The table has entries for 0 to EFFECT_DISPATCH_LAST only, so the range is checked before
    // indexing.
    if (code < 0 || code > EFFECT_DISPATCH_LAST) return;
    if (effectRoutines[code]) effectRoutines[code]();
}

void FIGHTSTG_tryPoison() {
    // The poison roll answers with the strength itself.
    const int32_t s = rules().rollPoison(FIGHTSTG_action.side, FIGHTSTG_action.tech);
    // Zero stands for a failed roll, so poison has no separate hit flag.
    if (!s) return;
    mark(EFFECT_POISON, battleActive(FIGHTSTG_action.side)->special ? 2 * s : s);
}
void FIGHTSTG_tryParalysis() { tryStatus<WEAPON_PARALYSIS, EFFECT_PARALYSIS>(rules().rollParalysis); }
void FIGHTSTG_tryConfusion() { tryStatus<WEAPON_CONFUSION, EFFECT_CONFUSION>(rules().rollConfusion); }

void FIGHTSTG_trySleep() {
    if (!rules().rollSleep(FIGHTSTG_action.side, FIGHTSTG_action.tech)) return;
    const TechData* row = actionTech();
    int32_t s = row->effectPower;
    // Sleep is not among the weapon effects, so the strength comes from the technique's row alone
    // and goes under that row's effect code.
    if (battleActive(FIGHTSTG_action.side)->special) s *= 2;
    mark(row->effect, s);
}

void FIGHTSTG_tryKnockOut() {
    if (rules().rollKnockOut(FIGHTSTG_action.side, FIGHTSTG_action.tech)) mark(EFFECT_KNOCK_OUT, 1);
}

void FIGHTSTG_tryDrain() {
    BattleAction& a = FIGHTSTG_action;
    if (!rules().rollDrain(a.side, a.tech)) return;
    const TechData* row = actionTech();
    // A drain technique brings its own power; a draining weapon's is read from stats[0] as the
    // roll left it.
    int32_t p = row->effect == EFFECT_DRAIN ? row->effectPower : rules().stats[0].statuses[WEAPON_DRAIN].power;
    if (battleActive(a.side)->special) p *= 2;
    // Power is in 128ths of the damage, rounded down: 200 damage at power 32 gives 50, or 100 when
    // the special mark doubles it to 64. The damage must be settled before this runs.
    a.drain = a.damage * p / 128;
    mark(EFFECT_DRAIN, 1);
}

void FIGHTSTG_rollMultiHit() {
    BattleAction& a = FIGHTSTG_action;
    const TechData* row = actionTech();
    // Effects 0 and 1 reach this through a triple-hit weapon, which means three hits; other rows
    // state their own number.
    int32_t n = row->effect <= 1 ? 3 : row->hitCount;
    // Four hit flags: a row asking for more gets four.
    if (n > HITS_MAX) n = HITS_MAX;
    a.hitsLanded = a.hits[0];
    a.hitCount = 1;
    // In battle kind 6 a missed first hit of the player settles the rest: the full count is set
    // without rolling, and the cleared flags make every hit a miss.
    if (a.side == SIDE_PLAYER && FIGHTSTG_battle.state.kind == 6 && !a.hits[0]) {
        a.hitCount = (int16_t)(n > 1 ? n : 1);
    } else {
        // The first hit is already rolled, so n = 3 rolls twice. Flags 1, 0, 1 end with hitCount 3
        // and hitsLanded 2.
        for (int32_t k = 1; k < n; k++) {
            const int32_t hit = rules().rollHit(a.side, a.tech) ? 1 : 0;
            a.hits[a.hitCount] = (uint8_t)hit;
            a.hitCount++;
            a.hitsLanded = (int16_t)(a.hitsLanded + hit);
        }
    }
    mark(EFFECT_MULTI_HIT, 1);
}

void FIGHTSTG_markEnemyOnly() { mark(EFFECT_ENEMY_ONLY, EFFECT_ENEMY_ONLY); }
void FIGHTSTG_markCritical() { mark(EFFECT_CRITICAL, EFFECT_CRITICAL); }

void FIGHTSTG_trySteal() {
    // With no item to take, the steal roll is not made at all.
    if (battleActive(SIDE_ENEMY)->item <= 0) return;
    if (!rules().rollSteal(SIDE_PLAYER, FIGHTSTG_action.tech)) return;
    mark(EFFECT_STEAL, 1);
    // The steal message names the item: its names must be loaded by then.
    FILE_CACHE.request(ITEM_NAMES_FILE + LANGUAGE);
}

void FIGHTSTG_tryNoSwitch() {
    if (rules().rollNoSwitch(FIGHTSTG_action.side, FIGHTSTG_action.tech)) mark(EFFECT_NO_SWITCH, 1);
}

void FIGHTSTG_lowerAttack() {
    // The block must be tested before lowerStat, which changes the boost as well as setting the
    // mark.
    if (FIGHTSTG_action.side == SIDE_PLAYER && BATTLE_SETUP.blocks[BLOCK_LOWER_ATTACK]) return;
    lowerStat(0, EFFECT_LOWER_ATTACK);
}
void FIGHTSTG_lowerDefense() { lowerStat(1, EFFECT_LOWER_DEFENSE); }

void FIGHTSTG_drainMp() {
    BattleAction& a = FIGHTSTG_action;
    const BattleFighter* p = battleActive(SIDE_PLAYER);
    if (p->mp <= 0) return;
    // With 300 max MP and power 16 this is 4800 / 128 = 37, then held to the MP the partner has
    // left. The MP itself is not reduced here.
    int32_t d = p->maxMp * actionTech()->effectPower / 128;
    if (d > p->mp) d = p->mp;
    a.drain = d;
    // The mark holds just the low byte: a drain of 300 shows as 44 there, while a.drain has the
    // full amount.
    mark(EFFECT_DRAIN_MP, d & 0xFF);
}

void FIGHTSTG_raiseOneStatus() {
    // The unsigned cast keeps the remainder at 0 or 1 for a negative random number too, so status
    // 2 is never picked. The number is drawn before the roll, even if the roll then fails.
    const int32_t r = (int32_t)((uint32_t)RANDOM.next() % 2);
    if (!rules().rollStatusRaise(FIGHTSTG_action.side, FIGHTSTG_action.tech)) return;
    raiseStatus(r, actionTech()->effectPower);
    mark(EFFECT_RAISE_ONE, 1 << r);
}

// Each status has its own roll, and bit i of the mark tells that status i rose: 0 and 2 rising
// gives 5. If none rises the mark stays 0.
void FIGHTSTG_raiseEachStatus() {
    int32_t bits = 0;
    for (int32_t i = 0; i < 3; i++)
        if (rules().rollStatusRaise(FIGHTSTG_action.side, FIGHTSTG_action.tech)) {
            raiseStatus(i, actionTech()->effectPower);
            bits |= 1 << i;
        }
    mark(EFFECT_RAISE_EACH, bits);
}

void FIGHTSTG_raiseAllStatus() {
    if (!rules().rollStatusRaise(FIGHTSTG_action.side, FIGHTSTG_action.tech)) return;
    for (int32_t i = 0; i < 3; i++) raiseStatus(i, actionTech()->effectPower);
    // One roll decides for all three, so the mark is bits 0 to 2 together, as raiseEachStatus
    // would set them.
    mark(EFFECT_RAISE_ALL, 7);
}

// Both parts roll with the chosen technique, but each takes its damage from its own row. A missed
// part keeps the zero flag and damage left by the clearing, and the multi-hit mark is set even if
// both miss.
void FIGHTSTG_startDoubleMagic() {
    BattleAction& a = FIGHTSTG_action;
    a.hitsLanded = 0;
    a.hitCount = 2;
    for (int32_t i = 0; i < 2; i++)
        if (rules().rollMagicHit(a.side, a.tech)) {
            a.hits[i] = 1;
            a.hitDamage[i] = rules().computeMagicDamage(a.side, i == 0 ? TECH_DOUBLE_FIRST : TECH_DOUBLE_SECOND);
            a.hitsLanded++;
        }
    mark(EFFECT_MULTI_HIT, 1);
}

void FIGHTSTG_startEndBattle() {
    BattleAction& a = FIGHTSTG_action;
    // In battle kind 2 the technique marks the end without any hit roll; elsewhere it settles as a
    // single physical hit with no further effect.
    if (FIGHTSTG_battle.state.kind == 2) {
        mark(EFFECT_END_BATTLE, 1);
        return;
    }
    a.hits[0] = rules().rollHit(a.side, a.tech) ? 1 : 0;
    a.hitCount += 1;
    a.damage = rules().computeDamage(a.side, a.tech);
}
