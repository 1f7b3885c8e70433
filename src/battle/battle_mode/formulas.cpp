// The battle's number formulas: physical, magic and counter damage with the
// field's element boost, poison ticks, heals, timed stat boosts, the
// partner's technique gauge and technique costs. A stat the formulas divide
// by counts as 1 when it is 0.
#include "battle/battle_mode/rules.h"

#include <initializer_list>

#include "engine/content.h"
#include "engine/game_state.h"
#include "engine/items.h"
#include "engine/party.h"
#include "engine/random.h"
#include "pc/ext_tables.h"
#include "shared/battle_records.h"

namespace {

enum {
    STAT_STRENGTH = 0,
    STAT_DEFENSE = 1,
    STAT_SPIRIT = 2,
    STAT_WISDOM = 3,
    DAMAGE_MAX = 9999,
    GAUGE_FULL = 1000,
    GAUGE_ITEM_SMALL = 329,
    GAUGE_ITEM_BIG = 330,
    COST_ITEM_SMALL = 323,
    COST_ITEM_BIG = 324,
    TECH_OTHER_FORM = 0x4000,
    TECH_ID_MASK = 0x1FFF,
};

// Limits only from above; callers that can go below zero clamp that themselves.
int32_t capped(int64_t v, int64_t cap) { return (int32_t)(v > cap ? cap : v); }

// The encounter's strength scale of the active enemy; after a later enemy
// took slot 0 this still reads the encounter's first enemy.
int32_t enemyStrength() {
    int32_t e = FIGHTSTG_battle.state.active[1];
    if (e < 0 || e >= BATTLE_SLOTS) e = 0;
    return BATTLE_SETUP.enemies[e].strength;
}

// The worn accessory in slot 4 or 5 of the player's active partner, by base id.
const PartnerStats* activePartner() {
    const int32_t p = GAME.funcs.getPartyMember(FIGHTSTG_battle.state.active[0]);
    return p >= 0 ? GAME.funcs.getPartnerStats(p) : nullptr;
}
// An empty slot or a missing partner gives 0, which matches none of the item ids compared here.
int32_t wornBase(const PartnerStats* ps, int32_t slot) {
    return ps && ps->equip[slot] > 0 ? pcItemBase(ps->equip[slot]) : 0;
}

}  // namespace

// Indexed by the boosted element, giving the one it weakens. The relation runs one way, in two
// rings: 2, 4, 5, 3 and back to 2, then 6, 7, 8 and back to 6.
const int32_t FIGHTSTG_opposedElements[9] = {0, 0, 4, 2, 5, 3, 7, 8, 6};
// Turns a boost kind into an index of the stats array; changeBoost accepts kinds 0 to 2.
const int16_t FIGHTSTG_boostStats[4] = {0, 1, 4, 0};

// The opposed element loses half of what the boosted one gains: with value 200 and amount 64 that
// is +100 against -50.
int32_t FIGHTSTG_getElementBoost(int32_t value, int32_t element) {
    const ElementBoost& b = FIGHTSTG_battle.state.boost;
    if (!rulesElement(b.element)) return 0;
    if (element == b.element) return value * b.amount / 128;
    if (element == FIGHTSTG_opposedElements[b.element]) return -(value * b.amount / 256);
    return 0;
}

// Reads the attacker from stats[0] and the target from stats[1], so the callers run rulesPair
// first. Each step works on the whole-number result of the one before, so reordering them changes
// the damage.
int32_t FIGHTSTG_adjustDamage(uint8_t side, int32_t tech, int32_t base) {
    const BattleStats* a = &FIGHTSTG_battleFuncs.stats[0];
    const BattleStats* t = &FIGHTSTG_battleFuncs.stats[1];
    const TechData* row = rulesTech(tech);
    const bool plainScript = row->script != 11 && row->script != 12;
    int32_t d = base + FIGHTSTG_getElementBoost(base, row->element);
    if (row->family >= 2) {
        if (row->family == t->family) d += d / 2;
    } else {
        // Weapon families count only when the technique has none of its own, and the break grants
        // the bonus once even if several match.
        for (uint8_t f : a->weaponFamilies)
            if (f >= 2 && f == t->family) {
                d += d / 2;
                break;
            }
    }
    if (a->damageBonus) d += d * a->damageBonus / 64;
    // A technique's own element shuts out the attacker's. With d 100, power 10 and a resistance of
    // 50 the hit gains 100 * 10 * 2 / 50 = 40.
    if (row->element >= 2) {
        if (rulesElement(row->element)) d += d * row->elementPower * 2 / rulesResist(t, row->element);
    } else if (plainScript && rulesElement(a->element)) {
        d += d * a->elementPower * 2 / rulesResist(t, a->element);
    }
    if (row->effect <= 1 && a->tripleHit && plainScript) d = d * 4 / 10;
    // A critical adds 32/64 to 95/64 of the damage, so the hit grows to between 1.5 and about 2.5
    // times.
    if (FIGHTSTG_rollCritical(side, tech)) d += d * ((RANDOM.next() & 63) + 32) / 64;
    // The critical roll computed the stats again into the same buffers.
    if (t->damageCut) d = d > t->damageCut ? d - t->damageCut : 0;
    // The limit is measured against the damage passed in, before the element boost and every
    // bonus.
    if (d > 5 * base) d = 5 * base;
    return capped(d, DAMAGE_MAX);
}

int32_t FIGHTSTG_computeDamage(uint8_t side, int32_t tech) {
    BattleStats *a, *t;
    rulesPair(side, &a, &t);
    const int32_t power = rulesTech(tech)->power;
    const int32_t defense = rulesDivisor(t->stats[STAT_DEFENSE]);
    // An enemy's power is scaled in sixteenths first: scale 24 and power 10 give 15, and with
    // strength 80 against defense 60 the base is 20.
    const int32_t base = side == SIDE_PLAYER ? a->stats[STAT_STRENGTH] * power / defense
                                             : enemyStrength() * power / 16 * a->stats[STAT_STRENGTH] / defense;
    return FIGHTSTG_adjustDamage(side, tech, base);
}

int32_t FIGHTSTG_computeMagicDamage(uint8_t side, int32_t tech) {
    BattleStats *a, *t;
    rulesPair(side, &a, &t);
    const TechData* row = rulesTech(tech);
    const int32_t p = side == SIDE_PLAYER ? row->power : enemyStrength() * row->power / 16;
    // Equal spirit gives 100 percent of p and double spirit 150; the clamps below keep the result
    // between half and twice p.
    int32_t m = p * (a->stats[STAT_SPIRIT] * 50 / rulesDivisor(t->stats[STAT_SPIRIT]) + 50) / 100;
    if (m > 2 * p) m = 2 * p;
    if (m < p / 2) m = p / 2;
    int32_t d = m + FIGHTSTG_getElementBoost(m, row->element);
    if (rulesElement(row->element)) {
        const int32_t r = t->resist[row->element - 2];
        // The percentage falls in three slopes that nearly meet: 400 at resistance 0, 103 at 99,
        // 100 at 100, 51 at 299, 50 at 300 and 0 at 1300.
        const int32_t factor = r <= 99 ? 400 - 3 * r : r <= 299 ? 125 - r / 4 : 65 - r / 20;
        d = factor * d / 100;
        // A resistance above 1300 would turn the hit into a heal.
        if (d < 0) d = 0;
    }
    const int32_t family = t->family;
    if (row->family >= 2 && row->family == family) d += d / 2;
    // Taken before the critical roll, whereas adjustDamage reads the cut after its own.
    const int32_t cut = t->damageCut;
    if (FIGHTSTG_rollMagicCritical(side, tech)) d += d * ((RANDOM.next() % 65) + 32) / 64;
    if (cut) d = d > cut ? d - cut : 0;
    if (d > 5 * m) d = 5 * m;
    return capped(d, DAMAGE_MAX);
}

// When the technique is the first skill of the player's form, the value goes in unscaled;
// otherwise the technique's effectPower scales it.
int32_t FIGHTSTG_computeCounterDamage(uint8_t side, int32_t tech, int32_t value) {
    bool own = false;
    const BattleFighter* f = battleActive(side);
    if (side == SIDE_PLAYER) {
        const VaskrelData* form = GET_VASKREL(f->id);
        own = form && form->skills[0] == tech;
    }
    BattleStats *a, *t;
    rulesPair(side, &a, &t);
    if (own) {
        const uint8_t triple = a->tripleHit;
        // Cleared so that adjustDamage skips its cut to four tenths. That works because it tests
        // the flag before its critical roll computes the stats again.
        a->tripleHit = 0;
        const int32_t d = FIGHTSTG_adjustDamage(side, tech, value);
        a->tripleHit = triple;
        return d;
    }
    const int32_t power = rulesTech(tech)->effectPower;
    // With value 100 and effectPower 32 the base is 50, or 100 for a special fighter.
    return FIGHTSTG_adjustDamage(side, tech, value * power / (f->special ? 32 : 64));
}

int32_t FIGHTSTG_getDamage(const int32_t* args) {
    const uint8_t side = (uint8_t)args[0];
    const int32_t slot = args[1];
    // Only the side's active fighter takes this damage; another slot gives 0.
    if (slot != FIGHTSTG_battle.state.active[sideIndex(side)] || slot < 0 || slot >= BATTLE_SLOTS) return 0;
    const BattleStats* t = rulesTarget(side);
    const int32_t maxHp = FIGHTSTG_battle.state.fighters[sideIndex(side)][slot].maxHp;
    // A percentage of maximum HP: args[2] of 40 and resistances adding up to 100 make 20 - 10 = 10
    // percent, or 50 of 500 HP.
    int32_t d = (args[2] / 2 - (t->resist[7] + t->resist[1]) / 10) * maxHp / 100;
    if (d < 1) d = 1;
    if (d > maxHp / 2) d = maxHp / 2;
    return d;
}

int32_t FIGHTSTG_computeHeal(uint8_t side, int32_t tech) {
    // The second argument 1 goes with reading stats[0] below; changeBoost passes 0 and reads
    // stats[1].
    FIGHTSTG_battleFuncs.computeStats(side, 1, FIGHTSTG_battle.state.active[sideIndex(side)]);
    const int32_t power = rulesTech(tech)->power;
    return capped(power * 64 + power * FIGHTSTG_battleFuncs.stats[0].stats[STAT_WISDOM] / 8, DAMAGE_MAX);
}

int32_t FIGHTSTG_getHeal(uint8_t side, int32_t slot, int32_t big) {
    if (slot < 0 || slot >= BATTLE_SLOTS) slot = 0;
    const int32_t maxHp = FIGHTSTG_battle.state.fighters[sideIndex(side)][slot].maxHp;
    const int32_t draw = RANDOM.next();
    // The big heal restores 8 to 16 parts in 128 and the small one 4 to 8: for 1280 HP, 80 to 160
    // or 40 to 80.
    const int32_t heal = big ? maxHp * (draw % 9 + 8) / 128 : maxHp * (draw % 5 + 4) / 128;
    return capped(heal, DAMAGE_MAX);
}

void FIGHTSTG_changeBoost(uint8_t side, int32_t slot, int32_t kind, int32_t percent) {
    if (slot < 0 || slot >= BATTLE_SLOTS || kind < 0 || kind > 2) return;
    FIGHTSTG_battleFuncs.computeStats(side, 0, slot);
    BattleFighter& f = FIGHTSTG_battle.state.fighters[sideIndex(side)][slot];
    if (f.id == 0 || f.hp == 0) return;
    const int32_t cur = f.boosts[kind];
    // The computed stat includes the current boost, so taking it off gives the plain stat that the
    // limits below refer to.
    const int32_t s = FIGHTSTG_battleFuncs.stats[1].stats[FIGHTSTG_boostStats[kind]] - cur;
    // The percent argument counts in 128ths: 64 on a plain stat of 100 adds 50. Repeated boosts
    // add up until they reach the plain stat, or minus half of it.
    int32_t next = (int16_t)(cur + s * percent / 128);
    if (next < -(s / 2)) next = -(s / 2);
    if (next > s) next = s;
    f.boosts[kind] = (int16_t)next;
}

int32_t FIGHTSTG_getGaugeGain(int32_t damage) {
    // The gain grows with the square of the HP share lost: 50 percent gives 125, 100 percent gives
    // 500.
    const int32_t q = damage * 100 / rulesDivisor(battleActive(SIDE_PLAYER)->maxHp);
    // q can reach the tens of thousands: its square needs 64 bits.
    int64_t g = (int64_t)q * q / 20;
    const PartnerStats* ps = activePartner();
    // The slots apply in turn, so two small items compound: 125 becomes 150, then 180.
    for (int32_t slot : {4, 5}) {
        const int32_t item = wornBase(ps, slot);
        if (item == GAUGE_ITEM_SMALL) g += g / 5;
        if (item == GAUGE_ITEM_BIG) g += g * 4 / 10;
    }
    if (g < 0) g = 0;
    return capped(g, GAUGE_FULL);
}

int32_t FIGHTSTG_getTechCost(uint8_t side, int32_t tech) {
    int32_t cost = pcTechRef((tech & TECH_ID_MASK) - 1)->mp;
    if (side != SIDE_PLAYER) return cost;
    const PartnerStats* ps = activePartner();
    // -1 means no saving item is worn, which differs from a saving of 0. If both slots hold one,
    // slot 5 replaces slot 4 and they do not add up.
    int32_t saving = -1;
    for (int32_t slot : {4, 5}) {
        const int32_t item = wornBase(ps, slot);
        if (item != COST_ITEM_SMALL && item != COST_ITEM_BIG) continue;
        const ItemInfo* info = ITEM_FUNCS.get(ps->equip[slot]);
        saving = info && info->data ? static_cast<const AccessoryData*>(info->data)->amount : 0;
    }
    // With a saving item worn, the cost never drops below 1.
    if (saving >= 0) {
        cost -= saving;
        if (cost <= 0) cost = 1;
    }
    // The surcharge comes after the saving and is at least 1: a cost of 30 becomes 36, and 4
    // becomes 5.
    if (tech & TECH_OTHER_FORM) cost += cost / 5 ? cost / 5 : 1;
    return cost;
}
