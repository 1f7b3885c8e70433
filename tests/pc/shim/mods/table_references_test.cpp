// The reference file of every table registered after the event tables: valid
// JSON with its format, and, copied unchanged into a mod, a patch that
// changes no row of its table. (The field's enemies name fighters that only
// the creature kind can vouch for, so they and the encounters over them are
// left out while that kind's lookups are neutral.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "battle/report.h"
#include "cardgame/card_battle.h"
#include "cardgame/card_shop.h"
#include "pc/shim/codec_tools.h"
#include "field/encounters.h"
#include "fixtures/mods_fixture.h"
#include "pc/card_tables.h"
#include "pc/field_patch_tables.h"
#include "pc/growth_tables.h"
#include "pc/gym_tables.h"
#include "pc/inn_tables.h"
#include "pc/item_tables.h"
#include "src/engine/game/content_fixture.h"

namespace {

using codec_test::readFile;

const char* const kRefTables[] = {
    "card_opponents", "battle_rates",   "card_prices",
    "card_shop_stock", "card_pack_slots", "card_effects",     "prize_items",         "default_deck",
    "gym_trainings",  "gym_stat_gains", "gym_stat_losses",  "gym_resist_gains",    "gym_hp_mp_gains",
    "gym_intensity_costs", "inns",       "weapon_data",      "armor_data",          "accessory_data",
    "item_effects",   "blast_forms",    "level_exp",        "vital_cuts",          "vital_random",
    "stat_gains",     "resist_gains",
};

// Registers every group, applies those applied on entry, patches the
// opponents' bytes: the log.
std::string registerAll(std::vector<uint8_t>& opponents) {
    testing::internal::CaptureStderr();
    gameTablesRegisterCardOpponents(opponents.data(), opponents.size());
    gameTablesRegisterField();
    gameTablesApplyField();
    gameTablesRegisterCardShop();
    gameTablesApplyCardShop();
    gameTablesRegisterCardGame();
    gameTablesApplyCardGame();
    gameTablesRegisterGym();
    gameTablesApplyGym();
    gameTablesRegisterInns();
    gameTablesRegister();
    gameTablesRegisterReport();
    gameTablesApplyReport();
    gameTablesPatchCardOpponents(opponents.data(), opponents.size());
    return testing::internal::GetCapturedStderr();
}

TEST(TableReferences, EachIsAnAcceptedPatchThatChangesNothing) {
    qzktest::installSyntheticGame();
    // Rows a disc fills: equipment of valid kinds, every pack's candidates.
    ITEMS[qzktest::ITEM_POTION - 1].kind = 2;  // a usable item with an effect record
    for (WeaponData& w : WEAPON_DATA) w.kind = 1;
    for (ArmorData& a : ARMOR_DATA) a.kind = 5;
    for (AccessoryData& a : ACCESSORY_DATA) a.kind = 6;
    static int32_t slots[CRDSHP_CANDIDATE_ROWS][CRDSHP_CANDIDATES];
    for (auto& row : slots)
        for (int32_t& c : row) c = 7;
    STCRDSHP_installPackSlots(slots + 6, 6, CRDSHP_CANDIDATE_ROWS - 6);
    CardShopStock stocks[CRDSHP_SHOPS + 1];
    memcpy(stocks, STCRDSHP_stocks, sizeof stocks);
    std::vector<uint8_t> opponents(2 * CARD_OPPONENT_BYTES);
    for (size_t r = 0; r < 2; r++) {
        uint8_t* rec = opponents.data() + r * CARD_OPPONENT_BYTES;
        for (int n = 0; n < CARD_DECK_SIZE; n++) {
            rec[4 * n] = (uint8_t)(20 + n);
            rec[4 * n + 2] = 1;
        }
        rec[200] = 9;
    }
    const std::vector<uint8_t> read = opponents;
    const std::string root = "/tmp/qzk-tablerefs-" + std::to_string(getpid());
    std::filesystem::remove_all(root);
    modsFixtureAdd(root + "/mods", "a");
    modsFixtureInit(root + "/mods", {"a"});
    std::filesystem::create_directories(root + "/mods/a/tables");
    const std::string data = root + "/data";
    tmInit(data.c_str());
    registerAll(opponents);
    const std::string py = codec_test::pythonWith("json");
    for (const char* t : kRefTables) {
        SCOPED_TRACE(t);
        const std::string ref = data + "/tables/" + t + ".json";
        const codec_test::Bytes bytes = readFile(ref);
        ASSERT_FALSE(bytes.empty());
        if (!py.empty()) {
            std::string out;
            EXPECT_EQ(0, codec_test::run(py + " -c 'import json,sys; d=json.load(open(sys.argv[1])); print(d[\"format\"])' " + ref, &out)) << out;
            EXPECT_EQ(std::string(t) + "-v1\n", out);
        }
        codec_test::writeFile(root + "/mods/a/tables/" + t + ".json", std::string(bytes.begin(), bytes.end()));
    }
    for (const char* t : {"field_enemies", "field_encounters"}) {
        EXPECT_TRUE(std::filesystem::exists(data + "/tables/" + t + ".json")) << t;
    }
    tmInit(nullptr);
    const std::string log = registerAll(opponents);
    for (const char* t : kRefTables) {
        EXPECT_EQ(1, tmPatchCount(t)) << t << log;
        EXPECT_NE(std::string::npos, log.find(std::string("[tables] ") + t + " patched by mods/a (0 rows)\n")) << t << log;
    }
    EXPECT_EQ(std::string::npos, log.find("rejected")) << log;
    EXPECT_EQ(read, opponents);

    tmClear();
    memcpy(STCRDSHP_stocks, stocks, sizeof stocks);
    STCRDSHP_clearPackSlots();
    modsFixtureReset();
    qzktest::installSyntheticGame();
    std::filesystem::remove_all(root);
}

}  // namespace
