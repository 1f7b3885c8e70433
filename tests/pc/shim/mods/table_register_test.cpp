// The registration of every table at the first mode over a fixture disc
// holding the battle table: the registry's order, the hooks that apply the
// tables again after each restore of their game part, the read hook that
// patches only the battle table read from its start, and the logs.
#include "pc/table_register.h"

#include "battle/battle_mode/battle.h"
#include "battle/report.h"
#include "engine/content.h"
#include "engine/file.h"
#include "engine/game_state.h"
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/mods_fixture.h"
#include "menus/item_shop.h"
#include "pc/cd_host.h"
#include "pc/event_tables.h"
#include "pc/pfs.h"
#include "pc/plog.h"
#include "pc/state_scope.h"
#include "pc/table_mods.h"
#include "pc/vaskrel_ext.h"
#include "shared/battle_records.h"

#include "pc/shim/codec_tools.h"
#include "src/engine/game/content_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Three enemies (ids 200..202, items 5..7, chance 10) and the zero row.
std::vector<uint8_t> battleTable() {
    // Record r starts at byte r * BATTLE_TABLE_RECORD. Id, item and chance sit at bytes 0, 2 and 4
    // of it, and each value fits in one byte, so the bytes beside them stay zero. Enemy 201 is
    // therefore record 1, with item 6.
    std::vector<uint8_t> t(4 * BATTLE_TABLE_RECORD, 0);
    for (int i = 0; i < 3; i++) {
        uint8_t* r = t.data() + i * BATTLE_TABLE_RECORD;
        r[0] = (uint8_t)(200 + i);
        r[2] = (uint8_t)(5 + i);
        r[4] = 10;
    }
    return t;
}

// Gives each test a disc image with one real file, known reward rows and one mod, "a", with three
// patch files. Registration is left to the test, which calls registerAll once its own extra files
// are written. The tables patched are globals that outlive the fixture, so SetUp copies the shops
// and items and TearDown puts them back.
class TableRegister : public ::testing::Test {
  protected:
    std::string dir, log;
    DiscImage img;
    BattleReward rewards[REPORT_REWARD_ROWS] = {};
    // Unpatched copies, taken before registration. They restore the globals and also supply the
    // "orig" numbers expected in the shop log.
    ShopList shops[SHOP_COUNT];
    ItemInfo items[ITEM_ROWS];

    void SetUp() override {
        dir = discTempDir("table_register");
        DiscSpec spec;
        spec.files = {discFile("AAA/DAT/BTLTBL.BIN", battleTable())};
        std::string err;
        ASSERT_TRUE(discBuild(spec, dir + "/cd", &img, &err)) << err;
        // Every file but the battle table keeps sector 0 and count 0, so only that one has a place
        // on the disc.
        std::vector<int32_t> sectors(FILE_COUNT, 0);
        std::vector<uint16_t> counts(FILE_COUNT, 0);
        const DiscPlaced& p = img.placed["AAA/DAT/BTLTBL.BIN"];
        sectors[BATTLE_TABLE_FILE] = (int32_t)p.lba;
        counts[BATTLE_TABLE_FILE] = (uint16_t)p.sectors;
        fileTableSetData(sectors.data(), counts.data());
        ASSERT_EQ(pcCdReaderOpen(img.bin.c_str()), 0);
        testing::internal::CaptureStderr();
        pcCdTextInit(nullptr, nullptr);
        testing::internal::GetCapturedStderr();
        // Must come before the copies of shops and items below, which would otherwise hold
        // whatever an earlier test left.
        qzktest::installSyntheticGame();
        // Row i holds i, 2i and 3i, so a value tells which row it came from: row 4 is 4, 8 and 12,
        // and row 5 has money 15. Row 0 stays zero.
        for (int i = 1; i < REPORT_REWARD_ROWS; i++) rewards[i] = BattleReward{i, 2 * i, 3 * i};
        ASSERT_EQ(STFGTREP_installRewards(rewards, REPORT_REWARD_ROWS, nullptr, 0), 0);
        memcpy(shops, STITSHOP_shops, sizeof shops);
        memcpy(items, ITEMS, sizeof items);
        // Scopes left by another test are dropped first. The tests later find "stfgtrep" and
        // "stitshop" by name and enter them to set off the hooks.
        stateScopeClear();
        for (const char* name : {"stgtrain", "stfgtrep", "stcrdshp", "cardgame", "stitshop", "fieldstg"})
            stateScopeCreate(name, nullptr);
        std::filesystem::create_directories(dir + "/mods/a/tables");
        modsFixtureAdd(dir + "/mods", "a");
        codec_test::writeFile(dir + "/mods/a/tables/battle_rewards.json",
                              std::string(R"({"format": "battle_rewards-v1", "rows": {"4": {"money": 999}}})"));
        // Rows are keyed by enemy id, not by position. 201 exists in the fixture table; 999 does
        // not, and must be turned down alone without losing the patch of 201.
        codec_test::writeFile(dir + "/mods/a/tables/battle_loot.json",
                              std::string(R"({"format": "battle_loot-v1", "rows": {"201": {"item": 40}, "999": {"item": 1}}})"));
        // Item keys count from 1, so key 3 is ITEMS[2].
        codec_test::writeFile(dir + "/mods/a/tables/item_prices.json",
                              std::string(R"({"format": "item_prices-v1", "rows": {"3": {"price": 77}}})"));
        modsFixtureInit(dir + "/mods", {"a"});
    }
    void TearDown() override {
        // The read hook goes first, so that no later read reaches patches that tmClear has
        // dropped.
        pfsSetPostRead(nullptr);
        tmClear();
        stateScopeClear();
        memcpy(STITSHOP_shops, shops, sizeof shops);
        memcpy(ITEMS, items, sizeof items);
        STFGTREP_clearTables();
        modsFixtureReset();
        plogSetSettings(0, "");
        pfsShutdown();
        pfsSetLayers(nullptr, nullptr);
        pcCdReaderClose();
        // An all-zero file table keeps later tests from looking up sectors of the disc just
        // closed.
        std::vector<int32_t> sectors(FILE_COUNT, 0);
        std::vector<uint16_t> counts(FILE_COUNT, 0);
        fileTableSetData(sectors.data(), counts.data());
        qzktest::installSyntheticGame();
        discRemoveTree(dir);
    }
    // Registers the event tables and then the rest, with the reference files going under dir/data.
    // What is printed is kept in log, for the check on rejected rows and for failure messages.
    void registerAll() {
        testing::internal::CaptureStderr();
        tmInit((dir + "/data").c_str());
        gameTablesRegisterEvents();
        pcRegisterTables();
        log = testing::internal::GetCapturedStderr();
    }
};

TEST_F(TableRegister, TheRegistryHoldsEveryTableInItsOrder) {
    registerAll();
    // The tables these synthetic rows can carry, in the order they must come.
    const std::vector<std::string> order = {
        "special_conditions", "money_required", "money_gains", "money_losses", "progress_ranges",
        "party_stat_thresholds", "battle_loot", "card_opponents", "field_enemies", "field_encounters",
        "battle_rates", "card_prices", "card_shop_stock", "card_pack_slots", "card_effects", "prize_items",
        "default_deck", "gym_trainings", "gym_stat_gains", "gym_stat_losses", "gym_resist_gains",
        "gym_hp_mp_gains", "gym_intensity_costs", "inns", "battle_rewards", "item_prices", "weapon_data",
        "armor_data", "accessory_data", "item_effects", "blast_forms", "evolutions", "level_exp", "vital_cuts",
        "vital_random", "stat_gains", "resist_gains", "shop_stock"};
    std::vector<std::string> got;
    for (int i = 0; i < tmTableCount(); i++) got.push_back(tmTableName(i));
    // The index only moves forward, so tables may be absent but not swapped. With battle_loot
    // after inns, the scan would start at inns, run off the end of the list and fail.
    size_t at = 0;
    for (const std::string& name : got) {
        while (at < order.size() && order[at] != name) at++;
        ASSERT_LT(at, order.size()) << name << " is out of order\n" << log;
    }
    // The scan above also passes for an empty registry, so these four are required by name.
    for (const char* must : {"battle_loot", "battle_rewards", "item_prices", "shop_stock"})
        EXPECT_NE(std::find(got.begin(), got.end(), must), got.end()) << must << "\n" << log;
    EXPECT_TRUE(std::filesystem::exists(dir + "/data/tables/battle_loot.json"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/data/tables/shop_stock.json"));
    // item_prices is applied once, at once.
    EXPECT_EQ(ITEMS[2].price, 77);
}

TEST_F(TableRegister, HooksApplyAfterEachRestoreAndTwoEntriesGiveTheSameTables) {
    registerAll();
    StateScope* report = stateScopeFind("stfgtrep");
    // Selects reward row 4, the one the mod patches.
    BATTLE_RESULT.battle = 4;
    plogSetSettings(PLOG_TRACE, "tables");
    for (int round = 0; round < 2; round++) {
        STFGTREP_rewardRows()[4].money = 1;  // whatever the last visit left
        testing::internal::CaptureStderr();
        stateScopeEnter(report);
        stateScopeLeave(report);
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(pcBattleReward(4)->money, 999);
        EXPECT_EQ(pcBattleReward(5)->money, 15);
        // The original must read 12 in both rounds, though the row held 1 just before entry and
        // 999 after the first round. A patch that took the current value as the original would
        // print 1 here.
        EXPECT_NE(out.find("battle_rewards encounter 4: money 999 (orig 12) by mods/a\n"), std::string::npos) << out;
        EXPECT_NE(out.find("report enter: encounter 4 vaskrelExp 4 exp 8 money 999, wallet"), std::string::npos) << out;
        EXPECT_NE(out.find("report exit: encounter 4"), std::string::npos) << out;
    }
}

TEST_F(TableRegister, TheReadHookPatchesTheBattleTableOnlyFromItsStart) {
    registerAll();
    EXPECT_NE(log.find("battle_loot.json row \"999\" rejected: no row with that key\n"), std::string::npos) << log;
    std::vector<uint8_t> buf(2048, 0);
    const std::vector<uint8_t> table = battleTable();
    memcpy(buf.data(), table.data(), table.size());
    std::vector<uint8_t> later = buf;
    // The second argument is where the read starts. This one starts past the beginning, so the
    // bytes are not taken for record 0 onwards and item 6 stays.
    pfsPostRead(BATTLE_TABLE_FILE, 1, 1, later.data(), 0);
    EXPECT_EQ(later[BATTLE_TABLE_RECORD + 2], 6);
    // A read from the start, but of another file, is left alone too.
    pfsPostRead(BATTLE_TABLE_FILE + 1, 0, 1, later.data(), 0);
    EXPECT_EQ(later[BATTLE_TABLE_RECORD + 2], 6);
    // Right file, read from its start: record 1 goes from item 6 to 40 while record 0 keeps its 5.
    pfsPostRead(BATTLE_TABLE_FILE, 0, 1, buf.data(), 0);
    EXPECT_EQ(buf[BATTLE_TABLE_RECORD + 2], 40);
    EXPECT_EQ(buf[2], 5);
    // The loot log names the changed enemy of the battle.
    plogSetSettings(PLOG_MODS, "tables");
    // Clears fighters left by other tests, since the loot log goes by the ids found here. Slot 1
    // stays empty between the two enemies.
    memset(&FIGHTSTG_battle.state.fighters[1], 0, sizeof FIGHTSTG_battle.state.fighters[1]);
    FIGHTSTG_battle.state.fighters[1][0].id = 200;
    FIGHTSTG_battle.state.fighters[1][2].id = 201;
    // No item won, which the log must report as "drop: none".
    BATTLE_RESULT.item = 0;
    testing::internal::CaptureStderr();
    pcModLogLoot();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("battle_loot enemy 201: item 40 (orig 6), itemChance 10 (orig 10) by mods/a\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("enemy 200"), std::string::npos) << out;
    EXPECT_NE(out.find("battle_loot drop: none\n"), std::string::npos) << out;
    memset(&FIGHTSTG_battle.state.fighters[1], 0, sizeof FIGHTSTG_battle.state.fighters[1]);
}

TEST_F(TableRegister, TheShopLogNamesTheChangedStockAndThePricesOfWhatItSells) {
    // Written after modsFixtureInit but before registerAll, which is early enough for the patch to
    // be picked up.
    codec_test::writeFile(dir + "/mods/a/tables/shop_stock.json",
                          std::string(R"({"format": "shop_stock-v1", "rows": {"1": {"items": [3, 4]}, "2": {"items": [5]}}})"));
    registerAll();
    plogSetSettings(PLOG_MODS, "tables");
    int32_t (*const modeArg)() = GAME.funcs.getModeArg;
    const int32_t arg = GAME.modeArg;
    // With no callback set, the shop number comes from GAME.modeArg, which the loop sets to 1 and
    // then 2. Both are put back before the checks.
    GAME.funcs.getModeArg = nullptr;
    StateScope* shop = stateScopeFind("stitshop");
    std::string out[2];
    for (int k = 0; k < 2; k++) {
        GAME.modeArg = k + 1;
        testing::internal::CaptureStderr();
        stateScopeEnter(shop);
        stateScopeLeave(shop);
        out[k] = testing::internal::GetCapturedStderr();
    }
    GAME.funcs.getModeArg = modeArg;
    GAME.modeArg = arg;
    EXPECT_EQ(STITSHOP_shops[1].count, 2) << log;
    EXPECT_NE(out[0].find("shop_stock shop 1: 2 items (orig " + std::to_string(shops[1].count) + ") by mods/a\n"),
              std::string::npos)
        << out[0];
    // Shop 1 now sells items 3 and 4, so the changed price of item 3 belongs in its log.
    EXPECT_NE(out[0].find("item_prices item 3: price 77 (orig " + std::to_string(items[2].price) + ") by mods/a\n"),
              std::string::npos)
        << out[0];
    // Shop 2 does not sell item 3: its price change is not news there.
    EXPECT_NE(out[1].find("shop_stock shop 2: 1 items"), std::string::npos) << out[1];
    EXPECT_EQ(out[1].find("item_prices"), std::string::npos) << out[1];
}

}  // namespace
