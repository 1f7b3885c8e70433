/*
 * Fills the table of seeding operations, in which only item counts reach real storage. The other
 * reads answer 0, key lookups and growing answer -1, and writes are dropped.
 */
#include "stand_ins/seed_contents_stand_in.h"

#include "engine/game_state.h"

namespace {

uint8_t gScratchCount;

// The game's own items are counted in the game state; added ones have no
// storage yet.
uint8_t* itemCountRef(int32_t id) {
    // Ids outside the game's range share one scratch byte, so the caller still gets a pointer it
    // can write through, but the value belongs to no single item.
    if (id >= 0 && id < GAME_ITEM_COUNT) return reinterpret_cast<uint8_t*>(&GAME.itemsCard[id]);
    return &gScratchCount;
}
int32_t none() { return 0; }
int32_t noneOf(int32_t) { return 0; }
int32_t noneOf2(int32_t, int32_t) { return 0; }
int32_t noKey(const char*) { return -1; }
int32_t cannotGrow(int32_t) { return -1; }
void drop2(int32_t, int32_t) {}
void drop3(int32_t, int32_t, int32_t) {}
void dropEntry(int32_t, int32_t, int32_t, int32_t, const int16_t*) {}
void dropSkill(int32_t, int32_t, int32_t, int32_t) {}

}  // namespace

// C++ wants designated initialisers in the order the fields are declared, so a new entry must
// follow SeedOps.
const SeedOps SEED_CONTENT_OPS = {
    .itemCountRef = itemCountRef,
    .partnerCount = none,
    .getStat = noneOf2,
    .setStat = drop3,
    .setExp = drop2,
    .raiseStats = drop2,
    .levelExpToExceed = noneOf2,
    .creatureIdOfKey = noKey,
    .creatureExists = noneOf,
    .creatureSkill = noneOf2,
    .creatureSkillLevel = noneOf2,
    .entryLimit = noneOf,
    .entryGrow = cannotGrow,
    .entryId = noneOf2,
    .entrySet = dropEntry,
    .entrySetSkill = dropSkill,
    .getSlot = noneOf2,
    .setSlot = drop3,
    .setBattleForm = drop2,
    .techIdOfKey = noKey,
};
