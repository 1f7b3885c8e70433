// Developer seeding of a run from QZK_SEED_ITEMS, QZK_SEED_PARTNER_LEVEL,
// QZK_SEED_PARTNER and QZK_SEED_TECHS.
#pragma once

#include <cstdint>

// What seeding touches of the game's contents. Partner stats are numbered as
// in the game state (0 level, 2 hit points, 3 their maximum, 4 magic points,
// 5 their maximum).
struct SeedOps {
    uint8_t* (*itemCountRef)(int32_t id);
    int32_t (*partnerCount)();
    int32_t (*getStat)(int32_t partner, int32_t stat);
    void (*setStat)(int32_t partner, int32_t stat, int32_t value);
    void (*setExp)(int32_t partner, int32_t exp);
    // The battle report's stat raise for a partner reaching a level.
    void (*raiseStats)(int32_t partner, int32_t level);
    // The experience a partner must exceed to stand at a level (its creature's
    // rate), or -1 when it is not known.
    int32_t (*levelExpToExceed)(int32_t partner, int32_t level);
    // A mod creature's id by its key, or -1.
    int32_t (*creatureIdOfKey)(const char* key);
    int32_t (*creatureExists)(int32_t id);
    int32_t (*creatureSkill)(int32_t id, int32_t k);       // k 0..6
    int32_t (*creatureSkillLevel)(int32_t id, int32_t k);  // k 0..5
    int32_t (*entryLimit)(int32_t partner);
    int32_t (*entryGrow)(int32_t partner);  // the new entry's index, or -1
    int32_t (*entryId)(int32_t partner, int32_t index);
    void (*entrySet)(int32_t partner, int32_t index, int32_t id, int32_t level, const int16_t skills[6]);
    void (*entrySetSkill)(int32_t partner, int32_t index, int32_t skill, int32_t value);
    int32_t (*getSlot)(int32_t partner, int32_t slot);
    void (*setSlot)(int32_t partner, int32_t slot, int32_t id);
    void (*setBattleForm)(int32_t partner, int32_t id);
    // A mod technique's id by its key, or -1.
    int32_t (*techIdOfKey)(const char* key);
};

// The contents the program seeds by default.
extern const SeedOps SEED_CONTENT_OPS;

// Seeds through other contents (null: the default ones); also lets the
// partner levels be seeded once more.
void pcSeedSetOps(const SeedOps* ops);

void pcSeedItems();
void pcSeedPartnerLevel();  // only the first time it runs
void pcSeedPartner();       // runs pcSeedPartnerLevel first
void pcSeedTechs();         // runs pcSeedPartner first
