// The registration of the game parts' patchable tables, once, at the first
// mode: every table in a fixed order (the order of the reference files), each
// tied to the state scope of the game part that restores it, so that its
// patches go on again after every restore; and the read hook that patches the
// tables the game reads from disc files.
#include "pc/table_register.h"

#include "battle/battle_mode/battle.h"
#include "pc/card_tables.h"
#include "pc/cd_host.h"
#include "pc/disc_names.h"
#include "pc/field_patch_tables.h"
#include "pc/growth_tables.h"
#include "pc/gym_tables.h"
#include "pc/inn_tables.h"
#include "pc/item_tables.h"
#include "pc/mod_overrides.h"
#include "pc/partner_registry.h"
#include "pc/pfs.h"
#include "pc/state_scope.h"
#include "pc/table_mods.h"
#include "pc/table_names.h"
#include "pc/vaskrel_ext.h"

#include <cstdlib>

namespace {

enum { CARD_OPPONENTS_FILE = 1956 };

void hookEnter(StateScope* scope, ScopeHookFn fn) {
    if (scope) stateScopeOnEnter(scope, fn, nullptr);
}

}  // namespace

void pcPatchBattleTable(int32_t file, int32_t offset, int32_t count, uint8_t* buf, int) {
    if (!buf || offset != 0 || count <= 0) return;
    const size_t len = (size_t)count * 2048;
    if (file == CARD_OPPONENTS_FILE) {
        gameTablesPatchCardOpponents(buf, len);
        return;
    }
    if (file != BATTLE_TABLE_FILE) return;
    vaskrelExtPatchBattleTable(buf, len);
    if (tmPatchCount("battle_loot") > 0 && tmPatchBuffer("battle_loot", buf, len) > 0) pcLootRemember(buf, len);
}

void pcRegisterLootTable() {
    int32_t len = 0;
    uint8_t* table = pcCdReadDiscFile(BATTLE_TABLE_FILE, &len);
    if (!table) return;
    TmTable loot = gameTableBattleLoot();
    int rows = 0;
    while ((rows + 1) * BATTLE_TABLE_RECORD <= len && (table[rows * BATTLE_TABLE_RECORD] | table[rows * BATTLE_TABLE_RECORD + 1]))
        rows++;
    loot.rows = rows;
    if (tmRegisterFile(&loot, table, (size_t)rows * BATTLE_TABLE_RECORD) == 0 || vaskrelExtEnemyPatchCount() > 0)
        pfsSetPostRead(pcPatchBattleTable);
    free(table);
    uint8_t* opponents = pcCdReadDiscFile(CARD_OPPONENTS_FILE, &len);
    if (!opponents) return;
    if (gameTablesRegisterCardOpponents(opponents, (size_t)len) == 0 && tmPatchCount("card_opponents") > 0)
        pfsSetPostRead(pcPatchBattleTable);
    free(opponents);
}

void pcApplyRewardPatches(StateScope*, void*) {
    tmApply("battle_rewards");
    pcModLogReward();
    pcModLogLoot();
    pcTraceReward("enter");
}

void pcTraceRewardExit(StateScope*, void*) { pcTraceReward("exit"); }

void pcApplyShopPatches(StateScope* scope, void* user) {
    tmApply("shop_stock");
    pcModLogShop(scope, user);
}

void pcApplyReportTables(StateScope*, void*) { gameTablesApplyReport(pcEvolutionList); }
void pcApplyGymTables(StateScope*, void*) { gameTablesApplyGym(); }

void pcRegisterTables() {
    StateScope* gym = stateScopeFind("stgtrain");
    StateScope* report = stateScopeFind("stfgtrep");
    StateScope* cardShop = stateScopeFind("stcrdshp");
    StateScope* cardGame = stateScopeFind("cardgame");
    StateScope* shop = stateScopeFind("stitshop");
    StateScope* field = stateScopeFind("fieldstg");
    pcRegisterLootTable();
    hookEnter(field, pcApplyEncounterPlacements);
    gameTablesSetFighterNames(pcRefVaskrelName);
    gameTablesRegisterField();
    gameTablesSetCardNames(pcRefCardName);
    gameTablesSetItemNames(pcRefItemName);
    if (gameTablesRegisterCardShop() > 0) hookEnter(cardShop, pcApplyCardShopTables);
    if (gameTablesRegisterCardGame() > 0) hookEnter(cardGame, pcApplyCardGameTables);
    gameTablesSetTrainingNames(pcRefTrainingName);
    gameTablesSetInnNames(pcRefInnName);
    if (gameTablesRegisterGym() > 0) hookEnter(gym, pcApplyGymTables);
    gameTablesRegisterInns();
    TmTable rewards = gameTableBattleRewards();
    if (tmRegister(&rewards) == 0 && report) {
        stateScopeOnEnter(report, pcApplyRewardPatches, nullptr);
        stateScopeOnExit(report, pcTraceRewardExit, nullptr);
    }
    TmTable prices = gameTableItemPrices();
    if (tmRegister(&prices) == 0) tmApply("item_prices");
    gameTablesRegister();
    if (gameTablesRegisterReport() > 0) hookEnter(report, pcApplyReportTables);
    TmTable stock = gameTableShopStock();
    if (tmRegister(&stock) == 0) hookEnter(shop, pcApplyShopPatches);
    // The tables are the last of the mods' changes the start reads: the
    // things two mods both change are all on the ledger now, and a file of
    // no table is known as such.
    modsOverridesTally();
    tmSayModTables();
}
