// The field's tables: enemy rows and encounters with their row checks (row 0
// and encounter 0 fixed, no emptied enemy, no empty first enemy), names with
// ":" left to the stage mods, the staged encounters written back as
// pointers, and the rates.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "pc/shim/codec_tools.h"
#include "field/encounters.h"
#include "fixtures/mods_fixture.h"
#include "pc/field_patch_tables.h"

namespace {

// Installs four small encounters and enemies, patches three field tables through one mod and
// checks the refusals, the restored rows and the values that reach the game's arrays. Registering
// comes first and gameTablesApplyField second, after which the encounters must again hold pointers
// into the enemy array, although a patch names enemies by row number. The arrays are globals, so
// copies are taken before the install and put back at the end.
TEST(FieldPatchTables, RowChecksRefuseAndTheEncountersAreWrittenBack) {
    static BattleEnemy enemies[FIELD_ENEMIES];
    static Encounter encounters[FIELD_ENCOUNTERS];
    int32_t rates[BATTLE_RATE_CLASSES];
    memcpy(enemies, FIELDSTG_enemies, sizeof enemies);
    memcpy(encounters, FIELDSTG_encounters, sizeof encounters);
    memcpy(rates, FIELDSTG_battleRates, sizeof rates);
    // Row 0 stays all zero as the empty encounter. The first braces of the others hold enemy row
    // numbers, with 0 for an empty place.
    FieldEncRow rows[4] = {};
    rows[1] = {{1, 2, 0}, 127, 1, {}};
    rows[2] = {{2, 0, 0}, 0, 4, {}};
    rows[3] = {{1, 0, 0}, 0, 1, {}};
    // Rows 0 and 3 are both empty. Row 3 lets a patch point an encounter at an empty enemy that is
    // not the shared row 0.
    BattleEnemy pool[4] = {{0, 0, 0, 0, 0}, {600, 5, 40, 10, 16}, {601, 7, 60, 0, 16}, {0, 0, 0, 0, 0}};
    fieldEncountersInstall(rows, 4, pool, 4);

    const std::string root = "/tmp/qzk-fieldtables-" + std::to_string(getpid());
    std::filesystem::remove_all(root);
    modsFixtureAdd(root, "a");
    modsFixtureInit(root, {"a"});
    std::filesystem::create_directories(root + "/a/tables");
    // Rows 0 and 1 must be refused and row 2 taken, which shows that a refused row does not cost
    // the file its other rows.
    codec_test::writeFile(root + "/a/tables/field_enemies.json",
                          std::string(R"({"format": "field_enemies-v1", "rows": {"0": {"hp": 5}, "1": {"fighter": 0},
                              "2": {"level": 9, "strength": 32}}})"));
    // Encounter 2 asks for enemy 3, which is empty, and must go back to enemy 2. Encounter 3 moves
    // from enemy 1 to enemy 2 and is accepted.
    codec_test::writeFile(root + "/a/tables/field_encounters.json",
                          std::string(R"({"format": "field_encounters-v1", "rows": {"0": {"kind": 3},
                              "1": {"enemy3": 2, "runAway": 1}, "2": {"enemy1": 3}, "3": {"enemy1": 2},
                              "wild:cave": {"kind": 2}}})"));
    codec_test::writeFile(root + "/a/tables/battle_rates.json",
                          std::string(R"({"format": "battle_rates-v1", "rows": {"0": {"rate": 0}}})"));
    tmInit(nullptr);
    // The capture spans both registering and applying, so a refusal is found whichever of the two
    // logs it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(3, gameTablesRegisterField());
    gameTablesApplyField();
    const std::string log = testing::internal::GetCapturedStderr();
    const char* lines[] = {
        "/a/tables/field_enemies.json row 0 rejected: row 0 is the empty slot the encounters share; it cannot change\n",
        "/a/tables/field_enemies.json row 1 rejected: an enemy cannot be emptied: the encounters that use this row would "
        "field a fighter 0\n",
        "/a/tables/field_encounters.json row 0 rejected: encounter 0 is the empty one the battle lists use for none; it "
        "cannot change\n",
        "/a/tables/field_encounters.json row 2 rejected: the first enemy cannot be empty (the battle draws its model and HUD "
        "from it)\n",
    };
    for (const char* l : lines) EXPECT_NE(std::string::npos, log.find(l)) << l << log;
    EXPECT_EQ(std::string::npos, log.find("wild:cave")) << "left to the stage mods without a message";
    EXPECT_EQ(0, FIELDSTG_enemies[0].hp);
    EXPECT_EQ(600, FIELDSTG_enemies[1].fighter);
    EXPECT_EQ(9, FIELDSTG_enemies[2].level);
    EXPECT_EQ(32, FIELDSTG_enemies[2].strength);
    EXPECT_EQ(&FIELDSTG_enemies[2], FIELDSTG_encounters[1].enemies[2]) << "written back as a pointer";
    // The patch's runAway field ends up in entry 11 of the encounter's blocks.
    EXPECT_EQ(1, FIELDSTG_encounters[1].blocks[11]);
    EXPECT_EQ(&FIELDSTG_enemies[2], FIELDSTG_encounters[2].enemies[0]) << "restored";
    EXPECT_EQ(&FIELDSTG_enemies[2], FIELDSTG_encounters[3].enemies[0]);
    EXPECT_EQ(0, FIELDSTG_encounters[0].kind);
    EXPECT_EQ(0, FIELDSTG_battleRates[0]);
    // The count is not the four rows installed above.
    EXPECT_EQ(335, gameTablesEncounterCount());
    // Id 0 is accepted although row 0 is the empty slot; 32768, one past the largest signed 16-bit
    // number, is not.
    EXPECT_EQ(1, gameEnemyIdOk(0));
    EXPECT_EQ(0, gameEnemyIdOk(32768));
    EXPECT_EQ(-1, gameEnemyByName("nobody:here"));

    tmClear();
    modsFixtureReset();
    memcpy(FIELDSTG_enemies, enemies, sizeof enemies);
    // A plain byte copy is enough for the pointers inside, because the enemy array is refilled in
    // place and does not move.
    memcpy(FIELDSTG_encounters, encounters, sizeof encounters);
    memcpy(FIELDSTG_battleRates, rates, sizeof rates);
    std::filesystem::remove_all(root);
}

}  // namespace
