// The item tables: installed equipment records live in the game's arrays so
// patches reach what the game reads; each row check refuses and restores;
// effect records shared by items are one row; blast forms are staged through
// the creature links.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "pc/shim/codec_tools.h"
#include "engine/content.h"
#include "fixtures/mods_fixture.h"
#include "pc/ext_tables.h"
#include "pc/item_tables.h"
#include "src/engine/game/content_fixture.h"

namespace {

// Installs made-up items, patches their tables through one mod and checks that the changes reach
// the records the game reads. Installing copies equipment records into the game's arrays and
// points the items at them; gameTablesRegister then patches those arrays, the shared item effects
// and the blast forms. The ids below are chosen by range: sword, mail and ring lie in the ids of
// their equipment tables, while the loose ring lies outside. The two tonics share one effect
// record.
constexpr int SWORD = 100, MAIL = 220, RING = 300, LOOSE_RING = 30, TONIC = 50, TONIC_TWIN = 51;

class ItemTables : public ::testing::Test {
protected:
    void SetUp() override {
        c.item(SWORD, 2, 9, &c.weapons[0]);
        c.item(MAIL, 15, 9, &c.mail);
        c.item(RING, 21, 9, &c.ring);
        // Uses the same record as RING, but its id is outside the accessory table, so its data
        // pointer stays on c.ring.
        c.item(LOOSE_RING, 21, 9, &c.ring);
        c.ring.kind = 6;
        c.potion = {1, 4, 30};
        c.item(TONIC, 0, 2, &c.potion);
        c.item(TONIC_TWIN, 0, 2, &c.potion);
        // Rows 0, 3, 6 and so on get no blast forms, the others 1 to 5. The patches below need
        // both sorts.
        for (int r = 0; r < VASKREL_ROWS; r++)
            for (int k = 0; k < 5; k++) c.vaskrel[r].blastForms[k] = (uint8_t)(r % 3 ? k + 1 : 0);
        GameContent content = c.content();
        ASSERT_EQ(0, gameContentInstall(&content));
        root = "/tmp/qzk-itemtables-" + std::to_string(getpid());
        std::filesystem::remove_all(root);
        modsFixtureAdd(root, "a");
        modsFixtureInit(root, {"a"});
        std::filesystem::create_directories(root + "/a/tables");
        tmInit(nullptr);
    }
    void TearDown() override {
        tmClear();
        modsFixtureReset();
        // The installed items still point into c, which is destroyed with the fixture, so other
        // content has to replace them first.
        qzktest::installSyntheticGame();
        std::filesystem::remove_all(root);
    }
    void patch(const char* table, const std::string& text) {
        codec_test::writeFile(root + "/a/tables/" + table + ".json", text);
    }
    qzktest::SyntheticContent c;
    std::string root;
};

TEST_F(ItemTables, EquipmentLivesInTheTablesThePatchesReach) {
    // An item is found at its id minus 1, its equipment record at its id minus the first id of
    // that table.
    EXPECT_EQ(&WEAPON_DATA[SWORD - WEAPON_FIRST_ID], ITEMS[SWORD - 1].data);
    EXPECT_EQ(&ARMOR_DATA[MAIL - ARMOR_FIRST_ID], ITEMS[MAIL - 1].data);
    EXPECT_EQ(&ACCESSORY_DATA[RING - ACCESSORY_FIRST_ID], ITEMS[RING - 1].data);
    EXPECT_EQ(&c.ring, ITEMS[LOOSE_RING - 1].data) << "outside the accessories' ids: its own record";
    c.weapons[0].atk = 1;
    EXPECT_EQ(300, WEAPON_DATA[SWORD - WEAPON_FIRST_ID].atk) << "a copy, not the installer's record";

    // A plain -5 sets the amount to -5; only the quoted "+5" adds, taking atk from 300 to 305.
    patch("weapon_data", R"({"format": "weapon_data-v1", "rows": {"100": {"amount1": -5, "atk": "+5"}}})");
    patch("armor_data", R"({"format": "armor_data-v1", "rows": {"220": {"def": -30}}})");
    patch("accessory_data", R"({"format": "accessory_data-v1", "rows": {"300": {"kind": 7, "amount": 3}}})");
    // Item 51 shares the record of 50, and the row is keyed by the first item alone, so the key 51
    // does not exist.
    patch("item_effects", R"({"format": "item_effects-v1", "rows": {"50": {"amount": 0}, "51": {"amount": 9}}})");
    // Row 1 has all five forms and may not lose one. Row 3 has none and accepts a single form. Row
    // 4 asks for 54, which is refused as a field value.
    patch("blast_forms", "{\"format\": \"blast_forms-v1\", \"rows\": {\"" + std::to_string(c.vaskrel[1].id) +
                             "\": {\"blast2\": 0}, \"" + std::to_string(c.vaskrel[3].id) + "\": {\"blast1\": 7}, \"" +
                             std::to_string(c.vaskrel[4].id) + "\": {\"blast3\": 54}}}");
    testing::internal::CaptureStderr();
    gameTablesRegister();
    const std::string log = testing::internal::GetCapturedStderr();
    const WeaponData& sword = WEAPON_DATA[SWORD - WEAPON_FIRST_ID];
    EXPECT_EQ(-5, sword.amounts[0]);
    EXPECT_EQ(305, sword.atk);
    EXPECT_EQ(-30, ARMOR_DATA[MAIL - ARMOR_FIRST_ID].def);
    struct Refusal {
        const char* line;
    } refusals[] = {
        {"/a/tables/accessory_data.json row 300 rejected: kind 7 is a weapon kind, not an accessory's (6 or 8)\n"},
        {"/a/tables/item_effects.json row 50 rejected: a stat boost (kind 2-16) needs an amount of 1 or more, the game picks "
         "a random number up to it\n"},
        {"item_effects.json row \"51\" rejected: no row with that key"},
        {"rejected: a Vaskrel that blasts needs all five blast forms (a 0 makes the blast turn it into an empty "
         "Vaskrel)\n"},
        {"field \"blast3\" rejected"},
    };
    for (const Refusal& r : refusals) EXPECT_NE(std::string::npos, log.find(r.line)) << r.line << "\n" << log;
    EXPECT_EQ(6, ACCESSORY_DATA[RING - ACCESSORY_FIRST_ID].kind) << "restored";
    // One bad field refuses the whole row: the amount 3 was valid by itself but is dropped
    // together with kind 7.
    EXPECT_EQ(995, ACCESSORY_DATA[RING - ACCESSORY_FIRST_ID].amount);
    EXPECT_EQ(30, c.potion.amount) << "the shared record is one row, keyed by its first item";
    EXPECT_EQ(2, pcVaskrelLinks(1)->blast[1]) << "restored";
    EXPECT_EQ(7, pcVaskrelLinks(3)->blast[0]) << "written back into the links";
    EXPECT_EQ(3, pcVaskrelLinks(4)->blast[2]) << "54 is a placeholder row";
    EXPECT_EQ(1, vaskrelRefOk(52));
    EXPECT_EQ(0, vaskrelRefOk(53));
    EXPECT_EQ(0, vaskrelRefOk(55));
    // Whether 56 may be used depends on the number of rows present, so the expected answer is
    // worked out from pcVaskrelRowCount.
    EXPECT_EQ(pcVaskrelRowCount() >= 56, vaskrelRefOk(56) == 1);
}

}  // namespace
