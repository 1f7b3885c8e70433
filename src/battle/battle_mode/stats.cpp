// Effective battle stats, rebuilt at each use: for a partner from its
// totals, current form, boosts and worn equipment; for an enemy from its
// battle-table record scaled by the encounter's strength. Also the rules
// object whose two stat buffers hold the results.
#include "battle/battle_mode/battle.h"

#include "engine/content.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/items.h"
#include "engine/party.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "pc/state_scope.h"
#include "shared/battle_records.h"
#include "battle/battle_mode/rules.h"
#include "battle/battle_mode/battle_script.h"

// Builds the numbers a fighter brings to a battle calculation and holds the table of rule
// functions. FIGHTSTG_computeStats clears one of the table's two buffers, finds the fighter by
// side and slot, and fills the buffer from the partner's or the enemy's data. For a partner,
// totals, form and boosts come first and are limited to 16 bits, then equipment is laid on top,
// with weapon effects ahead of accessories because they can switch some of those off. For an
// enemy, the table record is scaled by strength and then boosted. Nothing is carried over between
// calls, so a change to a fighter shows at the next call.
PC_SCOPE_DATA(fightstg)
BattleFuncs FIGHTSTG_battleFuncs = {
    {},
    FIGHTSTG_computeStats,
    FIGHTSTG_computeDamage,
    FIGHTSTG_computeMagicDamage,
    FIGHTSTG_getDamage,
    FIGHTSTG_computeCounterDamage,
    FIGHTSTG_computeHeal,
    FIGHTSTG_getHeal,
    FIGHTSTG_rollHit,
    FIGHTSTG_rollMagicHit,
    FIGHTSTG_rollPoison,
    FIGHTSTG_rollParalysis,
    FIGHTSTG_rollConfusion,
    FIGHTSTG_rollSleep,
    FIGHTSTG_rollKnockOut,
    FIGHTSTG_rollSteal,
    FIGHTSTG_rollDrain,
    FIGHTSTG_rollDevaskvolve,
    FIGHTSTG_rollStatusRaise,
    FIGHTSTG_rollNoSwitch,
    FIGHTSTG_rollNoVaskvolve,
    FIGHTSTG_rollCounter,
    FIGHTSTG_testRunAway,
    FIGHTSTG_testWakeUp,
    FIGHTSTG_testConfusion,
    FIGHTSTG_testParalysis,
    FIGHTSTG_changeBoost,
    FIGHTSTG_getGaugeGain,
    FIGHTSTG_getTechCost,
};

namespace {

// Offsets into the partner totals: the level at 0, five battle stats at 6 to 10 and seven
// resistances at 12 to 18.
enum { TOTAL_LEVEL = 0, TOTAL_BATTLE = 6, TOTAL_RESIST = 12, EQUIP_SLOTS = 6 };

// Holds a sum at the limits of 16 bits: 40000 becomes 32767, where a bare cast would give -25536.
int16_t sat16(int32_t v) { return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

// The type test guards the cast to WeaponData in the callers, since data points to a different
// record for each kind of item.
bool isWeapon(const ItemInfo* item) {
    return item && item->data && item->type >= ITEM_TYPE_WEAPON_FIRST && item->type < ITEM_TYPE_ARMOR_FIRST;
}
bool isArmor(const ItemInfo* item) {
    return item && item->data && item->type >= ITEM_TYPE_ARMOR_FIRST && item->type < ITEM_TYPE_ACCESSORY_FIRST;
}

// The accessory record worn in a slot, or null when the slot holds none.
const AccessoryData* accessoryIn(const PartnerStats* ps, int slot) {
    // An equipment id of 0 or less is an empty slot.
    if (ps->equip[slot] <= 0) return nullptr;
    const ItemInfo* item = ITEM_FUNCS.get(ps->equip[slot]);
    if (!item || !item->data || item->type < ITEM_TYPE_ACCESSORY_FIRST || item->type >= ITEM_TYPE_EQUIP_END)
        return nullptr;
    return static_cast<const AccessoryData*>(item->data);
}

struct IdRange {
    int16_t first, last;
};

bool within(int32_t id, IdRange r) { return id >= r.first && id <= r.last; }

// Weapon hit effects by item id: the status slot each sets (5: the critical bonus).
struct WeaponEffect {
    int16_t ids[3];
    int8_t status;
};
const WeaponEffect WEAPON_EFFECTS[] = {
    {{151, 0, 0}, 0}, {{210, 0, 0}, 1}, {{180, 194, 0}, 2}, {{109, 186, 0}, 3}, {{94, 147, 173}, 4}, {{150, 191, 0}, 5},
};

// The position gives the element, counted from 2: item 346 lies in the third range, index 2, and
// so sets element 4.
const IdRange ELEMENT_ACCESSORIES[7] = {{339, 341}, {342, 344}, {345, 347}, {348, 350},
                                        {351, 353}, {354, 356}, {357, 359}};

void applyWeaponEffects(BattleStats* out, const PartnerStats* ps, bool* found) {
    static const int slots[3] = {0, 2, 3};  // the second weapon slot is never examined
    for (int slot : slots) {
        const int32_t id = ps->equip[slot];
        if (id < 1) continue;
        const ItemInfo* item = ITEM_FUNCS.get(id);
        if (!isWeapon(item)) continue;
        const WeaponData* w = static_cast<const WeaponData*>(item->data);
        // Effects are matched on the base id, but chance and power are read from the record of the
        // item actually worn.
        const int32_t base = pcItemBase(id);
        for (const WeaponEffect& e : WEAPON_EFFECTS) {
            if (base != e.ids[0] && base != e.ids[1] && base != e.ids[2]) continue;
            if (e.status == 5) {
                // Values are set, not added, so when two weapons have the same effect the later
                // slot wins.
                out->criticalBonus = w->statusPower;
            } else {
                out->statuses[e.status].chance = w->statusChance;
                out->statuses[e.status].power = w->statusPower;
            }
            *found = true;
        }
    }
}

void applyAccessories(BattleStats* out, const PartnerStats* ps, bool weaponEffect) {
    // Items 316 to 318 count only when no weapon effect was found; the second loop runs in either
    // case.
    for (int slot = 4; slot < EQUIP_SLOTS && !weaponEffect; slot++) {
        const AccessoryData* a = accessoryIn(ps, slot);
        if (!a) continue;
        const int32_t base = pcItemBase(ps->equip[slot]);
        if (base == 316) out->tripleHit = 1;
        if (base == 317) out->criticalBonus = (uint8_t)a->amount;
        if (base == 318) out->counter = (uint8_t)a->amount;
    }
    for (int slot = 4; slot < EQUIP_SLOTS; slot++) {
        const AccessoryData* a = accessoryIn(ps, slot);
        if (!a) continue;
        const int32_t base = pcItemBase(ps->equip[slot]);
        const uint8_t amount = (uint8_t)a->amount;
        for (int e = 0; e < 7; e++)
            if (within(base, ELEMENT_ACCESSORIES[e])) {
                out->element = (uint8_t)(2 + e);
                out->elementPower = amount;
            }
        if (within(base, {325, 326})) out->damageCut = amount;
        if (within(base, {327, 328})) out->stealBonus = amount;
        // Accuracy and evasion add to what weapons and armour gave, while the other bonuses here
        // replace the value, so the second accessory slot wins.
        if (within(base, {331, 332})) out->accuracy = (uint8_t)(out->accuracy + amount);
        if (within(base, {333, 334})) out->evasion = (uint8_t)(out->evasion + amount);
        if (within(base, {335, 336})) out->runAwayBonus = amount;
        if (base == 319) out->runAwayGuard = 1;
    }
}

void computePartnerStats(BattleStats* out, const BattleFighter& f, int32_t slot) {
    const int32_t member = GAME.funcs.getPartyMember(slot);
    // Without a valid member the buffer stays as the caller cleared it, all zero.
    if (member < 0 || member >= pcPartnerCount()) return;
    const VaskrelData* base = pcVaskrelRef(pcPartnerRows[member]);
    PartnerTotals totals = {};
    GAME.funcs.computeStats(member, &totals);
    int32_t battle[5], resist[12];
    for (int i = 0; i < 5; i++) battle[i] = totals.stats[TOTAL_BATTLE + i];
    for (int i = 0; i < 7; i++) resist[i] = totals.stats[TOTAL_RESIST + i];
    // The array holds seven resistances from the totals at 0 to 6, then five status resistances
    // from the partner's base record at 7 to 11.
    for (int i = 0; i < 5; i++) resist[7 + i] = base->statusResists[i];
    const VaskrelData* current = GET_VASKREL(f.id);
    if (f.id != base->id && current) {
        // The form's stats come on top of the partner's own.
        for (int i = 0; i < 5; i++) battle[i] += current->battleStats[i];
        for (int i = 0; i < 7; i++) resist[i] += current->resistances[i];
        for (int i = 0; i < 5; i++) resist[7 + i] += current->statusResists[i];
    }
    if (f.boosts[0]) battle[0] += f.boosts[0];
    if (f.boosts[1]) battle[1] += f.boosts[1];
    // The third boost goes to stat 4, not stat 2. A partner's fourth boost is not used here.
    if (f.boosts[2]) battle[4] += f.boosts[2];
    out->level = totals.stats[TOTAL_LEVEL];
    // Partner divisors are never 0.
    for (int i = 0; i < 5; i++) out->stats[i] = battle[i] <= 0 ? 1 : sat16(battle[i]);
    for (int i = 0; i < 7; i++) out->resist[i] = resist[i] <= 0 ? 1 : sat16(resist[i]);
    // Status resistances are not raised to 1 like the seven before them; they may stay at 0 or
    // below.
    for (int i = 7; i < 12; i++) out->resist[i] = sat16(resist[i]);
    out->flags = f.flags;

    const PartnerStats* ps = GAME.funcs.getPartnerStats(member);
    if (!ps) return;
    for (int slot4 = 4; slot4 < EQUIP_SLOTS; slot4++) {
        const AccessoryData* a = accessoryIn(ps, slot4);
        // An accessory for stats 17 to 21 replaces the status resistance worked out above: stat 19
        // sets entry 9. It must therefore come after the sums are stored.
        if (a && a->stat >= 17 && a->stat <= 21) out->resist[7 + a->stat - 17] = (int16_t)a->amount;
    }
    out->family = current ? current->family : 0;
    out->damageBonus = (uint8_t)f.charge;
    int families = 0;
    // All four slots count here, the second weapon slot too, unlike in applyWeaponEffects. Up to
    // three weapon families are noted, and families below 2 are left out.
    for (int s = 0; s < 4; s++) {
        if (ps->equip[s] <= 0) continue;
        const ItemInfo* item = ITEM_FUNCS.get(ps->equip[s]);
        if (isWeapon(item)) {
            const WeaponData* w = static_cast<const WeaponData*>(item->data);
            out->accuracy = (uint8_t)(out->accuracy + w->accuracy);
            if (w->family >= 2 && families < 3) out->weaponFamilies[families++] = w->family;
        } else if (isArmor(item)) {
            // Only armour has an evasion; other records are not read as one.
            out->evasion = (uint8_t)(out->evasion + static_cast<const ArmorData*>(item->data)->evasion);
        }
    }
    bool found = false;
    applyWeaponEffects(out, ps, &found);
    applyAccessories(out, ps, found);
}

void computeEnemyStats(BattleStats* out, const BattleFighter& f, int32_t slot) {
    const BattleEnemy& e = BATTLE_SETUP.enemies[slot];
    out->level = e.level;
    out->flags = f.flags;
    out->damageBonus = (uint8_t)f.charge;
    const BattleTableEntry* entry = FIGHTSTG_battleTableFunc(f.id);
    if (!entry) return;  // an unknown enemy: zero stats
    int32_t stats[5];
    // Strength counts in sixteenths: 16 leaves a stat as it is, and 100 at strength 24 gives 150.
    // Multiplying first keeps the fraction until the final division.
    for (int j = 0; j < 5; j++) stats[j] = entry->stats[j] * e.strength / 16;
    if (f.boosts[0]) stats[0] += f.boosts[0];
    if (f.boosts[1]) stats[1] += f.boosts[1];
    if (f.boosts[2]) stats[4] += f.boosts[2];
    // Enemies use the fourth boost, on stat 2. Their stats have no lower limit of 1, as partners'
    // stats do.
    if (f.boosts[3]) stats[2] += f.boosts[3];
    for (int j = 0; j < 5; j++) out->stats[j] = sat16(stats[j]);
    for (int j = 0; j < 12; j++) out->resist[j] = entry->resist[j];
    out->family = entry->family;
}

}  // namespace

BattleStats* FIGHTSTG_computeStats(uint8_t side, int32_t which, int32_t slot) {
    // A non-zero which picks buffer 0, and zero picks buffer 1. A second call with the same choice
    // overwrites the first result, so a caller that compares two fighters needs both.
    BattleStats* out = &FIGHTSTG_battleFuncs.stats[which ? 0 : 1];
    HEAP.zero(out, (int32_t)sizeof *out);
    // A slot out of range gets the cleared buffer, never null, and the check also covers the enemy
    // array indexed by slot.
    if (slot < 0 || slot >= BATTLE_SLOTS) return out;
    const BattleFighter& f = FIGHTSTG_battle.state.fighters[side ? 1 : 0][slot];
    if (side)
        computeEnemyStats(out, f, slot);
    else
        computePartnerStats(out, f, slot);
    return out;
}
