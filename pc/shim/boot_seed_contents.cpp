// The contents that seeding reaches by default: the item counts of the
// extended tables, the partner table with its records and stored entries, the
// creature rows, the mods' names, and the battle report's level-up.
#include "pc/boot_seed.h"

#include "engine/game_state.h"
#include "engine/party.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "stand_ins/battle_stand_in.h"

#include <cstring>

namespace {

// A creature row has seven skills but only six skill levels, so the two readers below check
// against different limits.
enum { SKILLS = 6, SKILL_ROWS = 7, SLOTS = 3 };

bool partnerIn(int32_t p) { return p >= 0 && p < pcPartnerCount(); }

// Makes no range check of its own; its callers here test partnerIn first.
PartnerStats* statsOf(int32_t p) { return GAME.funcs.getPartnerStats(p); }

uint8_t* itemCountRef(int32_t id) { return reinterpret_cast<uint8_t*>(pcItemCountRef(id)); }

// An unknown partner or stat reads as 0, the same as a stat that is really 0.
int32_t statOf(int32_t p, int32_t stat) {
    return partnerIn(p) && stat >= 0 && stat < PARTNER_STAT_COUNT ? statsOf(p)->stats[stat] : 0;
}

// Goes through the engine's own setter, whereas setExp and setSlot write the record directly.
void statSet(int32_t p, int32_t stat, int32_t value) { GAME.funcs.setStat(p, stat, value); }

void setExp(int32_t p, int32_t exp) {
    if (partnerIn(p)) statsOf(p)->exp = exp;
}

// The partner's own creature row gives the experience rate.
int32_t levelExpToExceed(int32_t p, int32_t level) {
    // An unknown partner gets row -1, and a missing creature row gives rate 0, so the level
    // formula is still called with defined values.
    int32_t row = partnerIn(p) ? pcPartnerRows[p] : -1;
    const VaskrelData* data = row >= 0 ? pcVaskrelRef(row) : nullptr;
    return pcLevelExpToExceed(level, data ? data->expRate : 0, STFGTREP_levelExp);
}

int32_t creatureIdOfKey(const char* key) {
    // The lookup itself may be null; that gives -1 before any key is looked at.
    PcExtIdOf idOf = pcExtVaskrelIdOf();
    return idOf ? idOf(key) : -1;
}

int32_t creatureExists(int32_t id) { return GET_VASKREL(id) ? 1 : 0; }

// 0 stands for a missing creature and for an index out of range, so a caller that must tell them
// apart asks creatureExists first.
int32_t creatureSkill(int32_t id, int32_t k) {
    const VaskrelData* data = GET_VASKREL(id);
    return data && k >= 0 && k < SKILL_ROWS ? data->skills[k] : 0;
}

int32_t creatureSkillLevel(int32_t id, int32_t k) {
    const VaskrelData* data = GET_VASKREL(id);
    return data && k >= 0 && k < SKILLS ? data->skillLevels[k] : 0;
}

// An unknown partner has a limit of 0, so a loop over its entries does nothing. entryGrow answers
// -1 in the same case.
int32_t entryLimit(int32_t p) { return partnerIn(p) ? pcPartnerEntryLimit(p) : 0; }

int32_t entryGrow(int32_t p) { return partnerIn(p) ? pcPartnerEntryGrow(p) : -1; }

// Null for an entry the partner does not hold.
PartnerEntry* entryOf(int32_t p, int32_t index) {
    // The partner is checked first, because both the limit and the stats record are looked up by
    // its number.
    if (!partnerIn(p) || index < 0 || index >= pcPartnerEntryLimit(p)) return nullptr;
    return pcPartnerEntryRef(statsOf(p), p, index);
}

// 0 comes back for an entry that is not held as well as for one whose id is 0.
int32_t entryId(int32_t p, int32_t index) {
    const PartnerEntry* e = entryOf(p, index);
    return e ? e->id : 0;
}

// Replaces the whole entry, or does nothing if the partner does not hold it. The id is cut to 16
// bits and the level to a signed 8 bits, so levels above 127 do not survive.
void entrySet(int32_t p, int32_t index, int32_t id, int32_t level, const int16_t skills[SKILLS]) {
    PartnerEntry* e = entryOf(p, index);
    if (!e) return;
    e->id = static_cast<int16_t>(id);
    e->level = static_cast<int8_t>(level);
    // The length comes from the destination, so the caller's array must be at least as large as
    // the entry's.
    memcpy(e->skills, skills, sizeof e->skills);
}

void entrySetSkill(int32_t p, int32_t index, int32_t skill, int32_t value) {
    PartnerEntry* e = entryOf(p, index);
    if (e && skill >= 0 && skill < SKILLS) e->skills[skill] = static_cast<int16_t>(value);
}

int32_t getSlot(int32_t p, int32_t slot) {
    return partnerIn(p) && slot >= 0 && slot < SLOTS ? statsOf(p)->slots[slot] : 0;
}

// Ids are stored in 16 bits; a slot outside 0 to 2 is ignored.
void setSlot(int32_t p, int32_t slot, int32_t id) {
    if (partnerIn(p) && slot >= 0 && slot < SLOTS) statsOf(p)->slots[slot] = static_cast<int16_t>(id);
}

// The form is kept in the partner table's own record, not in the stats that the other setters
// change.
void setBattleForm(int32_t p, int32_t id) {
    if (partnerIn(p)) pcPartners[p].battleVaskvolve = id;
}

int32_t techIdOfKey(const char* key) {
    PcExtIdOf idOf = pcExtTechIdOf();
    return idOf ? idOf(key) : -1;
}

}  // namespace

// Seeding reaches the game through these pointers. Most are the checked wrappers above; the
// partner count and the stat raise go straight to their functions. Designated initialisers must
// follow the order in which SeedOps declares its members.
const SeedOps SEED_CONTENT_OPS = {
    .itemCountRef = itemCountRef,
    .partnerCount = pcPartnerCount,
    .getStat = statOf,
    .setStat = statSet,
    .setExp = setExp,
    .raiseStats = STFGTREP_raiseStats,
    .levelExpToExceed = levelExpToExceed,
    .creatureIdOfKey = creatureIdOfKey,
    .creatureExists = creatureExists,
    .creatureSkill = creatureSkill,
    .creatureSkillLevel = creatureSkillLevel,
    .entryLimit = entryLimit,
    .entryGrow = entryGrow,
    .entryId = entryId,
    .entrySet = entrySet,
    .entrySetSkill = entrySetSkill,
    .getSlot = getSlot,
    .setSlot = setSlot,
    .setBattleForm = setBattleForm,
    .techIdOfKey = techIdOfKey,
};
