// The enemy battle table, file 463: one 70-byte record per enemy creature up
// to a record whose id is 0, looked up by creature id inside the cached
// file; and the condition and action codes the enemy's AI rows use. The file
// is outside input (mods rebuild it): every scan stops at its end.
#include "battle/battle_mode/battle.h"
#include "shared/le_bytes.h"

#include "engine/file.h"
#include "engine/random.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "pc/state_scope.h"
#include "shared/battle_records.h"

// Looks up enemy records in the cached battle table and turns the one-byte codes of AI rows into
// action numbers and yes/no answers. Lookups start with tableData, which asks the file cache for
// the bytes and their length, so no file pointer is kept here between calls.
// FIGHTSTG_getEnemyAction reaches its record through FIGHTSTG_battleTableFunc, which starts out as
// the plain lookup and can be pointed elsewhere. Conditions are judged on the live battle state
// and the battle setup at the moment of the call.
PC_SCOPE_DATA(fightstg)
const BattleTableEntry* (*FIGHTSTG_battleTableFunc)(int32_t id) = FIGHTSTG_getBattleTableEntry;

namespace {

// The size counts whole 2048-byte sectors, so it can reach past the last real record; one sector
// holds 29 records of 70 bytes with 18 bytes over. Without data the size is 0 and the scans end at
// once.
const uint8_t* tableData(size_t* size) {
    const uint8_t* data = FILE_CACHE.load(BATTLE_TABLE_FILE);
    int32_t sectors = 0;
    if (data) fileCacheHeld(BATTLE_TABLE_FILE, &sectors);
    *size = data ? (size_t)sectors * 2048 : 0;
    return data;
}

int16_t recordId(const uint8_t* record) { return leS16(record); }

BattleFighter& activeEnemy() { return *battleActive(SIDE_ENEMY); }

// An HP threshold in 128ths of the maximum, as the table's conditions state it.
int32_t hpThreshold(int32_t arg, int32_t maxHp) { return arg * 100 / 128 * (maxHp / 100); }

}  // namespace

// The count is how many whole records fit in the sectors, not how many enemies there are. A caller
// walking the rows has to stop at id 0 itself.
const BattleTableEntry* FIGHTSTG_battleTableRows(size_t* count) {
    size_t size = 0;
    const uint8_t* data = tableData(&size);
    *count = size / BATTLE_TABLE_RECORD;
    return reinterpret_cast<const BattleTableEntry*>(data);
}

int32_t FIGHTSTG_findBattleTableIndex(int32_t id) {
    size_t size = 0;
    const uint8_t* data = tableData(&size);
    if (!data) return -1;
    for (size_t i = 0; (i + 1) * BATTLE_TABLE_RECORD <= size; i++) {
        const int16_t at = recordId(data + i * BATTLE_TABLE_RECORD);
        // Tested before the match, so a search for id 0 gives -1 instead of the end record. With
        // duplicate ids the first record wins.
        if (at == 0) return -1;
        if (at == id) return (int32_t)i;
    }
    return -1;
}

// The result points into the cached file, not to a copy.
const BattleTableEntry* FIGHTSTG_getBattleTableEntry(int32_t id) {
    const int32_t index = FIGHTSTG_findBattleTableIndex(id);
    if (index < 0) return nullptr;
    size_t size = 0;
    const uint8_t* data = tableData(&size);
    return reinterpret_cast<const BattleTableEntry*>(data + (size_t)index * BATTLE_TABLE_RECORD);
}

int32_t FIGHTSTG_getEnemyAction(uint8_t code) {
    switch (code) {
        case 1:
            return 1;
        case 2:
        case 3: {
            const BattleTableEntry* entry = FIGHTSTG_battleTableFunc(activeEnemy().id);
            // Code 2 reads techs[1] and code 3 reads techs[2]; an enemy without a record gives 0.
            return entry ? entry->techs[code - 1] : 0;
        }
        case 4:
            return -1;
        case 5:
        case 6:
        case 7:
        case 8:
            // Codes 5 to 8 become -2 to -5, following on from the -1 of code 4.
            return 3 - code;
        default:
            return 0;
    }
}

int32_t FIGHTSTG_testEnemyCondition(uint8_t condition, int16_t arg) {
    BattleState& s = FIGHTSTG_battle.state;
    const BattleFighter& enemy = activeEnemy();
    const BattleFighter& partner = *battleActive(SIDE_PLAYER);
    switch (condition) {
        case 1:
            return RANDOM.next() % 128 < arg;
        case 2:
            // The threshold is truncated twice: arg 64 with a maximum of 1234 gives 50 * 12 = 600,
            // not 617. A maximum below 100 gives 0.
            return enemy.hp < hpThreshold(arg, enemy.maxHp);
        case 3:
            return enemy.hp >= hpThreshold(arg, enemy.maxHp);
        case 4:
            return enemy.mp < arg;
        case 5:
            return enemy.mp >= arg;
        case 6:
            return partner.hp < hpThreshold(arg, partner.maxHp);
        case 7:
            return partner.hp >= hpThreshold(arg, partner.maxHp);
        case 8:
            for (int32_t p = 0; p < pcPartnerCount(); p++)
                if (partner.id != 0 && pcVaskrelRef(pcPartnerRows[p])->id == (uint16_t)partner.id) return 1;
            return 0;
        case 9:
            return (partner.flags & STATUS_SLEEP) != 0;
        case 10:
            for (int32_t e = 0; e < BATTLE_SLOTS; e++) {
                const BattleFighter& other = s.fighters[1][e];
                if (e == s.active[1] || other.hp <= 0) continue;
                // An arg of 0 accepts any living reserve with an id; other values ask for that
                // very creature.
                if (arg == 0 ? other.id != 0 : other.id == arg) return 1;
            }
            return 0;
        case 11:
            return s.boost.element == arg;
        case 12:
            return BATTLE_SETUP.battle == arg;
        case 13:
            return BATTLE_SETUP.encounterKind == arg;
        case 14:
            return enemy.charge != 0;
        case 15:
        case 16:
        case 17:
            // Conditions 15, 16 and 17 test boosts[0], [1] and [2] for a lowered value.
            return enemy.boosts[condition - 15] < 0;
        case 18:
            // Every n-th turn; a count of 0 has no multiples to match.
            return arg != 0 && enemy.turns % arg == 0;
        default:
            // An unknown condition counts as met, so its row is not held back.
            return 1;
    }
}
