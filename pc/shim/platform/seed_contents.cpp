// The game contents that developer seeding writes: item counts, the partner
// table with its stats, entries and slots, and creatures and techniques by
// their mod keys.
#include "pc/boot_seed.h"

#include "engine/game_state.h"
#include "engine/party.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "battle/report.h"

namespace {

// Fills SEED_CONTENT_OPS, the table of functions through which seeding reads and changes the
// game's state. Most entries are thin wrappers over the engine's accessors that check an index
// first: a read out of range gives 0 and a write out of range does nothing, while a failed key or
// threshold lookup gives -1. No state is kept here.
enum { CREATURE_SKILLS = 7, CREATURE_SKILL_LEVELS = 6, PARTNER_SLOTS = 4 };

uint8_t* itemCountRef(int32_t id) { return reinterpret_cast<uint8_t*>(pcItemCountRef(id)); }

bool statInRange(int32_t stat) { return stat >= 0 && stat < PARTNER_STAT_COUNT; }

// Only the stat is checked; the partner goes to getPartnerStats as given.
int32_t getStat(int32_t partner, int32_t stat) {
    return statInRange(stat) ? getPartnerStats(partner)->stats[stat] : 0;
}

void setExp(int32_t partner, int32_t exp) {
    if (partner >= 0 && partner < pcPartnerCount()) pcPartners[partner].info.exp = exp;
}

// Without the partner's creature row no
// threshold is known (-1).
int32_t levelExpToExceed(int32_t partner, int32_t level) {
    // An out-of-range partner and one with a negative row both end in the -1 below.
    int32_t row = partner >= 0 && partner < pcPartnerCount() ? pcPartnerRows[partner] : -1;
    if (row < 0) return -1;
    return pcLevelExpToExceed(level, pcVaskrelRef(row)->expRate, STFGTREP_levelExp);
}

// The lookup itself can be null, which gives -1 just as a null key does.
int32_t byKey(PcExtIdOf idOf, const char* key) { return idOf && key ? idOf(key) : -1; }
int32_t creatureIdOfKey(const char* key) { return byKey(pcExtVaskrelIdOf(), key); }
int32_t techIdOfKey(const char* key) { return byKey(pcExtTechIdOf(), key); }

int32_t creatureExists(int32_t id) { return getVaskrel(id) ? 1 : 0; }

// There are seven skills but six skill levels, so k = 6 can name a skill here while
// creatureSkillLevel gives 0 for it.
int32_t creatureSkill(int32_t id, int32_t k) {
    const VaskrelData* row = getVaskrel(id);
    return row && k >= 0 && k < CREATURE_SKILLS ? row->skills[k] : 0;
}

int32_t creatureSkillLevel(int32_t id, int32_t k) {
    const VaskrelData* row = getVaskrel(id);
    return row && k >= 0 && k < CREATURE_SKILL_LEVELS ? row->skillLevels[k] : 0;
}

// The index is not checked here, so callers keep it within what pcPartnerEntryRef accepts.
PartnerEntry* entry(int32_t partner, int32_t index) {
    return pcPartnerEntryRef(getPartnerStats(partner), partner, index);
}

int32_t entryId(int32_t partner, int32_t index) { return entry(partner, index)->id; }

// Replaces the whole entry, all six skills included. The id is narrowed to 16 bits and the level
// to 8, so a level above 127 would not survive.
void entrySet(int32_t partner, int32_t index, int32_t id, int32_t level, const int16_t skills[6]) {
    PartnerEntry* e = entry(partner, index);
    e->id = int16_t(id);
    e->level = int8_t(level);
    for (int k = 0; k < 6; k++) e->skills[k] = skills[k];
}

void entrySetSkill(int32_t partner, int32_t index, int32_t skill, int32_t value) {
    if (skill >= 0 && skill < 6) entry(partner, index)->skills[skill] = int16_t(value);
}

// A 0 may be the stored value or a slot outside 0 to 3; the caller cannot tell which.
int32_t getSlot(int32_t partner, int32_t slot) {
    return slot >= 0 && slot < PARTNER_SLOTS ? getPartnerStats(partner)->slots[slot] : 0;
}

void setSlot(int32_t partner, int32_t slot, int32_t id) {
    if (slot >= 0 && slot < PARTNER_SLOTS) getPartnerStats(partner)->slots[slot] = int16_t(id);
}

// The id is stored without asking whether such a creature exists; creatureExists answers that.
void setBattleForm(int32_t partner, int32_t id) {
    if (partner >= 0 && partner < pcPartnerCount()) pcPartners[partner].battleVaskvolve = id;
}

}  // namespace

// C++ wants designated initialisers in the order SeedOps declares its fields, so a new entry goes
// at its field's place.
const SeedOps SEED_CONTENT_OPS = {
    .itemCountRef = itemCountRef,
    .partnerCount = pcPartnerCount,
    .getStat = getStat,
    .setStat = setStat,
    .setExp = setExp,
    .raiseStats = STFGTREP_raiseStats,
    .levelExpToExceed = levelExpToExceed,
    .creatureIdOfKey = creatureIdOfKey,
    .creatureExists = creatureExists,
    .creatureSkill = creatureSkill,
    .creatureSkillLevel = creatureSkillLevel,
    .entryLimit = pcPartnerEntryLimit,
    .entryGrow = pcPartnerEntryGrow,
    .entryId = entryId,
    .entrySet = entrySet,
    .entrySetSkill = entrySetSkill,
    .getSlot = getSlot,
    .setSlot = setSlot,
    .setBattleForm = setBattleForm,
    .techIdOfKey = techIdOfKey,
};
