// The registration of every patchable table at the first mode, the hooks
// that apply them again as each game part starts, the patching of the two
// tables the game reads from disc files, and the logs of what patches changed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/table_mods.h"

struct StateScope;

TmTable gameTableBattleLoot();
TmTable gameTableBattleRewards();
TmTable gameTableItemPrices();
TmTable gameTableShopStock();

void pcRegisterTables();
void pcRegisterLootTable();
// The read hook of engine files: patches the battle table (463) and the card
// opponents (1956) when read from their start.
void pcPatchBattleTable(int32_t file, int32_t offset, int32_t count, uint8_t* buf, int source);
void pcApplyRewardPatches(StateScope* scope, void* user);
void pcTraceRewardExit(StateScope* scope, void* user);
void pcApplyShopPatches(StateScope* scope, void* user);
void pcApplyReportTables(StateScope* scope, void* user);
void pcApplyGymTables(StateScope* scope, void* user);
void pcTraceReward(const char* word);
void pcModLogReward();
void pcModLogLoot();
void pcModLogShop(StateScope* scope, void* user);
// Keeps the enemy id, item and chance of each record of a battle table just
// patched (up to the first id 0 or 2048 records), for the loot log.
void pcLootRemember(const uint8_t* buf, size_t len);
