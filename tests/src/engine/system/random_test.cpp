/*
 * Tests seeding, drawing and table installation of the random generator against a made-up table
 * whose contents are known. The fixture installs that table before each test, and the draws go
 * through the shared RANDOM object, so each test seeds it before drawing. A refused table is
 * judged by the return code, by the exact line on standard error, and by draws that still come
 * from the table installed before.
 */
#include "engine/random.h"
#include "src/engine/task/output_capture.h"
#include "synthetic_random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

class RandomTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(pcRandomInstallTable(syntheticTable().data(), 4096), 0); }
};

// A draw steps the index first and then reads the entry there, so seed 0 gives entry 1 (3168), not
// entry 0. Seed 4095 wraps round to entry 0 (3219), and seed 10 reads entries 11 to 13: 860, 0 and
// 1.
TEST_F(RandomTest, SeedThenDraws) {
    struct {
        int32_t seed;
        std::vector<int32_t> draws;
        int32_t indexAfter;
    } cases[] = {
        {0, {3168, 1151}, 2},
        {4095, {3219, 3168}, 1},
        {4096, {3168}, 1},  // only the low 12 bits count
        {-1, {3219}, 0},
        {10, {860, 0, 1}, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        RANDOM.seed(c.seed);
        for (int32_t want : c.draws) EXPECT_EQ(RANDOM.next(), want);
        EXPECT_EQ(RANDOM.index, c.indexAfter);
    }
}

TEST_F(RandomTest, FullCycleGivesEveryValueOnce) {
    RANDOM.seed(1234);
    std::set<int32_t> seen;
    for (int i = 0; i < 4096; i++) {
        int32_t v = RANDOM.next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 4095);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 4096u);
    // 4096 steps bring the index back to the seed.
    EXPECT_EQ(RANDOM.index, 1234);
}

TEST_F(RandomTest, RefusesTablesThatAreNotTheGames) {
    struct Case {
        const char* name;
        std::vector<uint16_t> table;
        int32_t count;
        const char* message;
    };
    std::vector<uint16_t> dup = syntheticTable();
    // Entry 4001 holds 4000, so copying it down makes 4000 appear twice and loses 3999.
    dup[4000] = dup[4001];
    std::vector<uint16_t> high = syntheticTable();
    high[100] = 4096;
    std::vector<uint16_t> wrongStart = syntheticTable();
    std::swap(wrongStart[11], wrongStart[12]);
    std::vector<uint16_t> rotated = syntheticTable();
    std::rotate(rotated.begin(), rotated.begin() + 1, rotated.end());
    const Case cases[] = {
        {"short", syntheticTable(), 4095, "random: table refused: 4095 entries, expected 4096\n"},
        {"duplicate", dup, 4096, "random: table refused: value 4000 appears twice (again at entry 4001)\n"},
        {"above_4095", high, 4096, "random: table refused: entry 100 is 4096, above 4095\n"},
        {"wrong_twelfth", wrongStart, 4096, "random: table refused: entry 11 is 0, the game's table has 860\n"},
        {"rotated", rotated, 4096, "random: table refused: entry 0 is 3168, the game's table has 3219\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int rc = 0;
        std::string err = qzktest::captureFd(2, [&] { rc = pcRandomInstallTable(c.table.data(), c.count); });
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(err, c.message);
        // Had the rotated table got in, this draw would give 1151; had the swapped one, entry 12
        // would hold 860.
        RANDOM.seed(0);
        EXPECT_EQ(RANDOM.next(), 3168);  // the installed table is kept
        EXPECT_EQ(RANDOM_TABLE[12], 0);
    }
    // A null table is reported as 0 entries, even with a count of 4096.
    EXPECT_EQ(qzktest::captureFd(2, [] { EXPECT_EQ(pcRandomInstallTable(nullptr, 4096), -1); }),
              "random: table refused: 0 entries, expected 4096\n");
}

}  // namespace
