// The battle's chances: hits, criticals, ailments, steal, drain,
// restrictions, the counterattack, running away, waking up and the turns an
// ailment costs. Each works out a chance out of 128 from the effective stats
// and compares it with one draw. A stat the rules divide by counts as 1 when
// it is 0 (enemy stats have no floor).
#include "battle/battle_mode/rules.h"

#include "engine/party.h"
#include "engine/random.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "shared/battle_records.h"

namespace {

// The BLOCK values index the setup's block table, and the STAT values index the stats array. Steal
// alone draws out of 1024.
enum {
    BLOCK_POISON = 0,
    BLOCK_PARALYSIS = 1,
    BLOCK_CONFUSION = 2,
    BLOCK_SLEEP = 3,
    BLOCK_KNOCK_OUT = 4,
    BLOCK_DRAIN = 5,
    BLOCK_STEAL = 7,
    BLOCK_RUN_AWAY = 11,
    STAT_WISDOM = 3,
    STAT_SPEED = 4,
    STEAL_CHANCES = 1024,
};

// Blocks stop the player's rolls; for the enemy side this is false whatever the table holds.
bool blocked(uint8_t side, int32_t block) { return side == SIDE_PLAYER && BATTLE_SETUP.blocks[block] != 0; }

int32_t draw128() { return RANDOM.next() & 127; }
// A chance of 32 passes on draws 0 to 31, a quarter of the range. Zero or less can never pass and
// 128 or more always does, so callers without a clamp can reach certainty.
int32_t succeeds(int32_t chance) { return draw128() < chance ? 1 : 0; }

// The ailments of the fighter acted on raise a critical chance.
int32_t ailmentTerm(const BattleFighter* t) {
    int32_t c = 0;
    // An ailment's value counts only while its flag is set. Paralysis 40 with confusion 20 gives 5
    // + 10 = 15.
    if (t->flags & STATUS_PARALYSIS) c += t->paralysis / 8;
    if (t->flags & STATUS_SLEEP) c += t->sleep / 8;
    if (t->flags & STATUS_CONFUSION) c += t->confusion / 2;
    return c;
}

bool weaponFamilyMatches(const BattleStats* a, int32_t family) {
    // Family values below 2 never match, even when both sides hold the same one.
    for (uint8_t f : a->weaponFamilies)
        if (f >= 2 && f == family) return true;
    return false;
}

// The shared ailment roll: status picks the attacker's weapon entry, and r1 and r2 are the two
// resistances that guard against it.
int32_t rollStatus(uint8_t side, int32_t tech, int32_t block, int32_t status, int32_t r1, int32_t r2) {
    if (blocked(side, block)) return 0;
    BattleStats *a, *t;
    rulesPair(side, &a, &t);
    const TechData* row = rulesTech(tech);
    // Techniques with effect 2 or more bring their own chance; others use the attacker's entry. A
    // negative status has no such entry and must not index the array.
    const int32_t chanceTerm = status < 0 || row->effect >= 2 ? row->effectChance : a->statuses[status].chance;
    const int32_t base = a->stats[STAT_WISDOM] / 8 + chanceTerm;
    // With attacker wisdom 200 and chance term 40 the base is 25 + 40 = 65. Resistances 100 and 60
    // and target wisdom 160 give (160 + 80) / 8 = 30, leaving 35 out of 128.
    const int32_t guard = (t->resist[r1] + t->resist[r2] + t->stats[STAT_WISDOM] / 2) / 8;
    int32_t chance = base - guard;
    // Held within 1 to 127, so an unblocked ailment is neither impossible nor certain.
    if (chance < 1) chance = 1;
    if (chance > 127) chance = 127;
    return succeeds(chance);
}

int32_t rollTechChance(int32_t tech) { return succeeds(rulesTech(tech)->effectChance); }

bool kindSixPlayer(uint8_t side) { return side == SIDE_PLAYER && FIGHTSTG_battle.state.kind == 6; }

}  // namespace

int32_t rulesDivisor(int32_t v) { return v == 0 ? 1 : v; }

// Resistances start at element 2, so element 2 reads resist[0]. Values that rulesElement rejects
// give a neutral divisor of 1.
int32_t rulesResist(const BattleStats* t, int32_t element) {
    return rulesElement(element) ? rulesDivisor(t->resist[element - 2]) : 1;
}

// Technique numbers count from 1 and table rows from 0.
const TechData* rulesTech(int32_t tech) { return pcTechRef(tech - 1); }

void rulesPair(uint8_t side, BattleStats** a, BattleStats** t) {
    const BattleState& s = FIGHTSTG_battle.state;
    // A second argument of 1 fills stats[0], the acting role, and 0 fills stats[1]. The pointers
    // handed out lead into these shared cells, so a later computeStats call changes what they
    // show.
    FIGHTSTG_battleFuncs.computeStats(SIDE_PLAYER, side == SIDE_PLAYER ? 1 : 0, s.active[0]);
    FIGHTSTG_battleFuncs.computeStats(SIDE_ENEMY, side == SIDE_PLAYER ? 0 : 1, s.active[1]);
    *a = &FIGHTSTG_battleFuncs.stats[0];
    *t = &FIGHTSTG_battleFuncs.stats[1];
}

// Computes the named side itself in the target role and overwrites stats[1]. Pass the opposing
// side to get an attacker's target.
BattleStats* rulesTarget(uint8_t side) {
    FIGHTSTG_battleFuncs.computeStats(side, 0, FIGHTSTG_battle.state.active[sideIndex(side)]);
    return &FIGHTSTG_battleFuncs.stats[1];
}

int32_t FIGHTSTG_rollCritical(uint8_t side, int32_t tech) {
    BattleStats *a, *t;
    rulesPair(side, &a, &t);
    const TechData* row = rulesTech(tech);
    int32_t chance = 4;
    if (row->effect >= 2) {
        // Techniques with effect 2 or more ignore the weapon's critical bonus, and just effect 11
        // adds its own power.
        if (row->effect == 11) chance += row->effectPower;
    } else if (a->criticalBonus) {
        // A bonus of 10 gives 14, or 24 while the fighter is special; the 4 is not doubled.
        chance = (battleActive(side)->special ? 2 * a->criticalBonus : a->criticalBonus) + 4;
    }
    // A technique with its own family decides alone: a match adds 60, a miss adds nothing and the
    // weapon families are not tried.
    if (row->family >= 2) {
        if (row->family == t->family) chance += 60;
    } else if (weaponFamilyMatches(a, t->family)) {
        chance += 16;
    }
    chance += ailmentTerm(battleActive(opposingSide(side)));
    return succeeds(chance);
}

int32_t FIGHTSTG_rollMagicCritical(uint8_t side, int32_t tech) {
    const BattleStats* t = rulesTarget(opposingSide(side));
    const TechData* row = rulesTech(tech);
    int32_t term = 0;
    if (rulesElement(row->element)) {
        // Power 40 against resistance 100 adds 40; power 200 against 50 would add 400 and is cut
        // to 64. rulesResist keeps the divisor from being 0.
        term = row->elementPower * 100 / rulesResist(t, row->element);
        if (term > 64) term = 64;
    }
    int32_t chance = term + 4;
    // Replaces the base of 4 with 64. With the element term at its cap the sum is 128, a certain
    // critical.
    if (row->family >= 2 && row->family == t->family) chance = term + 64;
    chance += ailmentTerm(battleActive(opposingSide(side)));
    return succeeds(chance);
}

int32_t FIGHTSTG_rollHit(uint8_t side, int32_t tech) {
    BattleStats *a, *t;
    rulesPair(side, &a, &t);
    // Draws 43 to 127 hit, 85 of 128, whatever the levels and accuracy.
    if (kindSixPlayer(side)) return draw128() > 42 ? 1 : 0;
    const TechData* row = rulesTech(tech);
    const int32_t acc = row->accuracy;
    const int32_t d = a->level - t->level;
    if (side == SIDE_PLAYER) {
        const int32_t s = a->stats[STAT_SPEED] + a->accuracy - t->stats[STAT_SPEED];
        const int32_t lead = row->effect >= 2 ? d + s / 8 : d - a->criticalBonus + s / 8;
        // The lead scales the accuracy: lead 16 with accuracy 96 gives 12 + 96 = 108. There is no
        // floor here, so a large negative lead can bring the chance to 0.
        return succeeds(lead * acc / 128 + acc);
    }
    const int32_t s = a->stats[STAT_SPEED] - t->stats[STAT_SPEED] - t->evasion;
    int32_t chance = (d + s / 8) * acc / 128 + acc;
    // The enemy hits on at least a quarter of the draws, however large the player's evasion.
    if (chance < 32) chance = 32;
    return succeeds(chance);
}

int32_t FIGHTSTG_rollMagicHit(uint8_t side, int32_t tech) {
    BattleStats *a, *t;
    rulesPair(side, &a, &t);
    if (kindSixPlayer(side)) return draw128() > 42 ? 1 : 0;
    const int32_t acc = rulesTech(tech)->accuracy;
    // Wisdom takes the place of speed. A level lead of 3 and a wisdom lead of 40 make 8, and
    // accuracy 112 then becomes 7 + 112 = 119.
    const int32_t lead = a->level - t->level + (a->stats[STAT_WISDOM] - t->stats[STAT_WISDOM]) / 8;
    return succeeds(lead * acc / 128 + acc);
}

int32_t FIGHTSTG_rollPoison(uint8_t side, int32_t tech) {
    if (!rollStatus(side, tech, BLOCK_POISON, 0, 7, 1)) return 0;
    const TechData* row = rulesTech(tech);
    // Returns the poison's power rather than 1. stats[0] still holds the attacker from rollStatus,
    // so no computeStats call may come between.
    return row->effect >= 2 ? row->effectPower : FIGHTSTG_battleFuncs.stats[0].statuses[0].power;
}
int32_t FIGHTSTG_rollParalysis(uint8_t side, int32_t tech) {
    return rollStatus(side, tech, BLOCK_PARALYSIS, 1, 8, 4);
}
int32_t FIGHTSTG_rollConfusion(uint8_t side, int32_t tech) {
    return rollStatus(side, tech, BLOCK_CONFUSION, 2, 9, 3);
}
int32_t FIGHTSTG_rollKnockOut(uint8_t side, int32_t tech) {
    return rollStatus(side, tech, BLOCK_KNOCK_OUT, 3, 11, 6);
}
// Status -1 makes sleep take its chance from the technique in all cases.
int32_t FIGHTSTG_rollSleep(uint8_t side, int32_t tech) { return rollStatus(side, tech, BLOCK_SLEEP, -1, 10, 2); }

int32_t FIGHTSTG_rollSteal(uint8_t side, int32_t tech) {
    const BattleFighter* enemy = battleActive(SIDE_ENEMY);
    if (side == SIDE_PLAYER && (blocked(side, BLOCK_STEAL) || enemy->item <= 0)) return 0;
    BattleStats *a, *t;
    rulesPair(side, &a, &t);
    // The enemy never steals, but both stat cells have been refreshed by then.
    if (side != SIDE_PLAYER) return 0;
    int32_t ratio = a->stats[STAT_SPEED] * 100 / rulesDivisor(t->stats[STAT_SPEED]);
    if (ratio > 200) ratio = 200;
    // A sum of 64 counts as 100 percent.
    const int32_t bonus = (rulesTech(tech)->effectChance + a->stealBonus) * 100 / 64;
    const BattleTableEntry* entry = FIGHTSTG_battleTableFunc(enemy->id);
    const int32_t itemChance = entry ? entry->itemChance : 0;
    // Item chance 50, speed ratio 150 and bonus 50 give 375000 / 10000 = 37 out of 1024. Without a
    // table entry the chance is 0.
    const int32_t chance = itemChance * ratio * bonus / 10000;
    return RANDOM.next() % STEAL_CHANCES < chance ? 1 : 0;
}

int32_t FIGHTSTG_rollDrain(uint8_t side, int32_t tech) {
    if (blocked(side, BLOCK_DRAIN)) return 0;
    // Just the acting side is computed, so stats[1] may hold figures from an earlier roll.
    FIGHTSTG_battleFuncs.computeStats(side, 1, FIGHTSTG_battle.state.active[sideIndex(side)]);
    const TechData* row = rulesTech(tech);
    return succeeds(row->effect >= 2 ? row->effectChance : FIGHTSTG_battleFuncs.stats[0].statuses[4].chance);
}

int32_t FIGHTSTG_rollDevaskvolve(uint8_t, int32_t tech) {
    const int32_t id = battleActive(SIDE_PLAYER)->id;
    for (int32_t i = 0; i < pcPartnerCount(); i++) {
        const VaskrelData* base = pcVaskrelRef(pcPartnerRows[i]);
        // A fighter already in a partner's base form cannot be turned back, so no draw is made.
        if (base && base->id == id) return 0;
    }
    return rollTechChance(tech);
}

int32_t FIGHTSTG_rollStatusRaise(uint8_t, int32_t tech) {
    const BattleState& s = FIGHTSTG_battle.state;
    // The roles are fixed: the player is the target in stats[1] and the enemy sits in stats[0].
    // Enemy wisdom 180 against 100 adds 10 to the technique's chance.
    FIGHTSTG_battleFuncs.computeStats(SIDE_PLAYER, 0, s.active[0]);
    FIGHTSTG_battleFuncs.computeStats(SIDE_ENEMY, 1, s.active[1]);
    const BattleStats* stats = FIGHTSTG_battleFuncs.stats;
    return succeeds((stats[0].stats[STAT_WISDOM] - stats[1].stats[STAT_WISDOM]) / 8 + rulesTech(tech)->effectChance);
}

int32_t FIGHTSTG_rollNoSwitch(uint8_t, int32_t tech) { return rollTechChance(tech); }
int32_t FIGHTSTG_rollNoVaskvolve(uint8_t, int32_t tech) { return rollTechChance(tech); }

int32_t FIGHTSTG_rollCounter(uint8_t, int32_t damage) {
    // Damage of a quarter of the player's maximum HP gives 16 + 32 = 48; damage equal to the
    // maximum gives 96.
    return succeeds(damage * 64 / rulesDivisor(battleActive(SIDE_PLAYER)->maxHp) + 32);
}

int32_t FIGHTSTG_testRunAway(uint8_t side) {
    if (side == SIDE_PLAYER && blocked(side, BLOCK_RUN_AWAY)) return 0;
    BattleStats *a, *t;
    rulesPair(side, &a, &t);
    const int32_t speedLead = a->stats[STAT_SPEED] - t->stats[STAT_SPEED];
    if (side == SIDE_PLAYER) {
        if (a->flags & (STATUS_SLEEP | STATUS_RESTRICT_0)) return 0;
        // The first try starts at 8 and the fourth at 32. Paralysis halves this part before the
        // level, speed and bonus terms are added.
        int32_t chance = (FIGHTSTG_battle.state.runAttempts + 1) * 8;
        if (a->flags & STATUS_PARALYSIS) chance >>= 1;
        if (a->level > t->level) chance += a->level - t->level;
        if (speedLead > 0) chance += speedLead / 10;
        return succeeds(chance + a->runAwayBonus);
    }
    if (a->flags & STATUS_SLEEP) return 0;
    int32_t base = t->runAwayGuard ? 32 : 64;
    if (a->flags & STATUS_PARALYSIS) base >>= 1;
    // A slower enemy loses chance here, as its speed lead may be negative; the player's branch
    // counts positive leads only.
    return succeeds(base + speedLead / 10);
}

int32_t FIGHTSTG_testWakeUp(uint8_t side, int32_t damage) {
    const BattleStats* d = rulesTarget(side);
    const BattleFighter* f = battleActive(side);
    const int32_t sleepEnd = FIGHTSTG_findEvent(EVENT_SLEEP_END, side, FIGHTSTG_battle.state.active[sideIndex(side)]);
    // With no sleep end event the time term is 0 and the events array is not indexed.
    const int32_t left = sleepEnd >= 0 ? FIGHTSTG_events.events[sleepEnd].time : 0;
    // Sleep 40, damage 50, stat 200 and time 1000 give 64 - 20 + 32 - 10 = 66. Harder hits raise
    // the chance, and a later end lowers it.
    return succeeds(64 - f->sleep / 2 + damage * 128 / rulesDivisor(d->stats[1]) - left / 100);
}

int32_t FIGHTSTG_testConfusion(uint8_t side) {
    const BattleStats* d = rulesTarget(side);
    // Uses the same two resistances as rollConfusion. With no floor, strong resistance can bring
    // the chance to 0.
    return succeeds(battleActive(side)->confusion - (d->resist[9] + d->resist[3]) / 8);
}

int32_t FIGHTSTG_testParalysis(uint8_t side) {
    const BattleStats* d = rulesTarget(side);
    int32_t chance = battleActive(side)->paralysis - (d->resist[8] + d->resist[4]) / 8;
    // Unlike confusion, paralysis keeps at least a quarter of the draws, whatever the resistances.
    if (chance < 32) chance = 32;
    return succeeds(chance);
}
