// The gym's tables: row checks that refuse and restore, the resistance gains
// staged from three arrays and written back, trainings keyed by gym and slot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "pc/shim/codec_tools.h"
#include "fixtures/mods_fixture.h"
#include "menus/gym.h"
#include "pc/gym_tables.h"

namespace {

// Patches the gym's trainings, stat gains and resistance gains through one mod and compares the
// log and the game's arrays. The fixture copies the arrays, sets up an empty mod folder and calls
// tmInit; the test then plants known rows, writes its patch files, registers and applies. That
// order matters, since a refused row must return to the planted value. TearDown clears the patches
// before it puts the saved arrays back.
class GymTables : public ::testing::Test {
protected:
    void SetUp() override {
        memcpy(trainings, STGTRAIN_gymTrainings, sizeof trainings);
        memcpy(gains, STGTRAIN_statGains, sizeof gains);
        memcpy(mid, STGTRAIN_resistGainsMid, sizeof mid);
        root = "/tmp/qzk-gym-" + std::to_string(getpid());
        std::filesystem::remove_all(root);
        modsFixtureAdd(root, "a");
        modsFixtureInit(root, {"a"});
        std::filesystem::create_directories(root + "/a/tables");
        tmInit(nullptr);
    }
    void TearDown() override {
        tmClear();
        modsFixtureReset();
        memcpy(STGTRAIN_gymTrainings, trainings, sizeof trainings);
        memcpy(STGTRAIN_statGains, gains, sizeof gains);
        memcpy(STGTRAIN_resistGainsMid, mid, sizeof mid);
        std::filesystem::remove_all(root);
    }
    TrainEntry trainings[GYM_ROWS][GYM_SLOTS];
    // Of the resistance gains only the middle table is saved, the one table of the three that the
    // test changes.
    TrainGain gains[12], mid[9];
    std::string root;
};

TEST_F(GymTables, RowChecksStagingAndKeys) {
    // Known starting rows for gym 3, slots 5, 6, 7 and 15. Each gives a refused patch something
    // definite to fall back to, such as an other of 0 in slot 5.
    STGTRAIN_gymTrainings[3][5] = {7, 9, 0};
    STGTRAIN_gymTrainings[3][6] = {8, 10, 0};
    STGTRAIN_gymTrainings[3][7] = {2, 2, 0};
    STGTRAIN_gymTrainings[3][15] = {0, 3, 0};
    STGTRAIN_statGains[4] = {100, 10};
    STGTRAIN_resistGainsMid[2] = {5, 5};
    // The key is the gym times 100 plus the slot: 305 is gym 3, slot 5. Other 9 and stat 7 lie in
    // gaps between the allowed numbers, while other 15 is allowed.
    codec_test::writeFile(root + "/a/tables/gym_trainings.json",
                          std::string(R"({"format": "gym_trainings-v1", "rows": {"305": {"other": 9}, "306": {"other": 15},
                              "307": {"stat": 7}, "315": {"id": 1}}})"));
    // The check looks at base + range - 1. Row 4 comes to 31000 + 800 - 1 = 31799 and is refused;
    // row 5 comes to 31000 + 769 - 1 = 31768 and passes.
    codec_test::writeFile(root + "/a/tables/gym_stat_gains.json",
                          std::string(R"({"format": "gym_stat_gains-v1", "rows": {"4": {"base": 31000, "range": 800},
                              "5": {"base": 31000, "range": 769}}})"));
    // The three resistance arrays share one set of keys: 12 is index 2 of the middle one, and 9
    // belongs to none of them.
    codec_test::writeFile(root + "/a/tables/gym_resist_gains.json",
                          std::string(R"({"format": "gym_resist_gains-v1", "rows": {"12": {"base": 40}, "9": {"base": 1}}})"));
    // Both calls are captured together, so the test does not depend on which one reports a
    // refusal.
    testing::internal::CaptureStderr();
    EXPECT_EQ(6, gameTablesRegisterGym());
    gameTablesApplyGym();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("/a/tables/gym_trainings.json row 305 rejected: its other stat is not 1-5, 15 or 16 "
                                          "(the game names it with the text of that number)\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("/a/tables/gym_trainings.json row 307 rejected: its stat is not a battle stat (1-5) "
                                          "or a resistance (8-14): the results screen reads totals the training never sets\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("/a/tables/gym_stat_gains.json row 4 rejected: the largest result (base + range - 1) "
                                          "would overflow the stat the game stores it in\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("gym_resist_gains.json row \"9\" rejected: no row with that key\n")) << log;
    EXPECT_EQ(0, STGTRAIN_gymTrainings[3][5].other);
    EXPECT_EQ(15, STGTRAIN_gymTrainings[3][6].other);
    EXPECT_EQ(2, STGTRAIN_gymTrainings[3][7].stat);
    EXPECT_EQ(1, STGTRAIN_gymTrainings[3][15].id) << "key 315: gym 3, slot 15";
    EXPECT_EQ(100, STGTRAIN_statGains[4].base);
    EXPECT_EQ(31000, STGTRAIN_statGains[5].base) << "largest result 31768 is allowed";
    EXPECT_EQ(40, STGTRAIN_resistGainsMid[2].base) << "written back into the middle table";
    // The patch named only the base, so the range keeps its planted 5.
    EXPECT_EQ(5, STGTRAIN_resistGainsMid[2].range);
}

}  // namespace
