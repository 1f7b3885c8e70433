// The map grid: lookups and walk steps against a separate evaluator over a
// python-built level, damaged entries, and the character boxes.
#include "field/field_map.h"

#include "engine/game_state.h"
#include "fixtures/served_files.h"

#include "qzk_test_paths.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include "qzk_test_paths.h"

namespace {

// An entry number packs the file into its high half and the index inside that file into its low
// half, so (1500 << 16) | 1 names the second entry of this file.
enum { LEVEL_FILE = 1500 };

// The map object is global, so its file slots are zeroed before and after a test; otherwise a
// level set by one test would still answer lookups in the next.
class FieldMapTest : public ::testing::Test {
  protected:
    qzktest::ServedFiles files;
    void SetUp() override {
        GAME.funcs.newGame();
        for (int32_t& f : FIELDSTG_map.files) f = 0;
    }
    void TearDown() override {
        for (int32_t& f : FIELDSTG_map.files) f = 0;
        GAME.funcs.newGame();
    }
};

// The script writes a level archive to the path and prints the expected cell and step for a run of
// points. The test serves that archive and checks its own answers line by line.
TEST_F(FieldMapTest, LookupsAndStepsMatchASeparateEvaluator) {
    // The process id keeps test runs going on at the same time from writing the same file.
    const std::string path = testing::TempDir() + "field_level_" + std::to_string(getpid()) + ".bin";
    const std::string cmd = "python3 " + std::string(QZK_SOURCE_DIR) + "/tests/src/field/map_levels.py " + path + " 5";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, p);
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    // popen can succeed even when the command itself fails, so the script's exit status is checked
    // here, after its output has been read to the end.
    ASSERT_EQ(0, pclose(p));
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> archive((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    f.close();
    std::remove(path.c_str());
    files.set(LEVEL_FILE, archive);
    FIELDSTG_map.setFile(0, (LEVEL_FILE << 16) | 1);
    GAME.mapIndex = 0;
    std::istringstream lines(out);
    int x, y, d, cell, sx, sy, points = 0;
    while (lines >> x >> y >> d >> cell >> sx >> sy) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y) + " dir " + std::to_string(d));
        const Vec2 pos = {x, y};
        ASSERT_EQ(cell, FIELDSTG_map.getCell(0, &pos));
        Vec2 step;
        // With a speed of 37 products over 4096 leave remainders (3496 * 37 / 4096 is 31.58), so
        // both evaluators also have to round alike.
        FIELDSTG_map.getWalkStep(&pos, 37, d, &step);
        ASSERT_EQ(sx, step.x);
        ASSERT_EQ(sy, step.y);
        points++;
    }
    // The loop stops at the first line that doesn't parse, so short or broken output shows up in
    // this count.
    EXPECT_EQ(2000, points);
    EXPECT_EQ(3, FIELDSTG_map.width);
    EXPECT_EQ(2, FIELDSTG_map.height);
}

// Slot 4 is zero after SetUp. Its ground reads as cell 1, which lets the full speed through:
// direction 6 turns 4096 into 4096 on x and 0 on y.
TEST_F(FieldMapTest, ALevelWithoutAFileIsOpenGround) {
    const Vec2 pos = {10, 10};
    EXPECT_EQ(1, FIELDSTG_map.getCell(4, &pos));
    EXPECT_EQ(1, FIELDSTG_map.getCell(8, &pos));
    Vec2 step;
    FIELDSTG_map.getWalkStep(&pos, 4096, 6, &step);
    EXPECT_EQ(4096, step.x);
    EXPECT_EQ(0, step.y);
}

TEST_F(FieldMapTest, DamagedEntriesAnswerBlockedGround) {
    // One level: a 1 x 1 grid whose whole path leads to pixel value 9.
    std::vector<uint8_t> level(24 + 3 + 4 + 8 + 8 + 8 + 64, 0);
    // Six offsets open the level, each the previous one plus the size of its block: 24 + 3 = 27, +
    // 4 = 31, then three blocks of 8 up to 55, where 64 attribute bytes run to 119.
    uint32_t offs[6] = {24, 27, 31, 39, 47, 55};
    memcpy(level.data(), offs, sizeof offs);
    level[24] = 1;
    level[25] = 1;
    memset(level.data() + 55, 9, 64);
    // The archive starts with its own offset table, here a single entry saying that the level
    // begins at byte 4.
    std::vector<uint8_t> archive = {4, 0, 0, 0};
    archive.insert(archive.end(), level.begin(), level.end());
    struct Case {
        const char* what;
        // Archive byte 4 + n is level byte n. So a[4 + 32] is the second byte of the block at 31
        // and makes its first value 0x7F00, while bytes 20 and 21 turn the last offset from 55
        // into 0xFFF0.
        std::function<void(std::vector<uint8_t>&)> spoil;
        // A refused lookup gives cell 0, unlike the 1 given for a slot without a file.
        int32_t x, y, cell;
    } cases[] = {
        {"whole", [](std::vector<uint8_t>&) {}, 5, 5, 9},
        {"outside", [](std::vector<uint8_t>&) {}, 128, 5, 0},
        {"negative", [](std::vector<uint8_t>&) {}, -1, 5, 0},
        // The entry's bytes run to its file's end (whole sectors): an index
        // is refused where it would lead past that.
        {"32-pixel cell past the file", [](std::vector<uint8_t>& a) { a[4 + 32] = 0x7F; }, 5, 5, 0},
        {"8-pixel cell past the file", [](std::vector<uint8_t>& a) { a[4 + 48] = 0x40; }, 5, 5, 0},
        {"negative cell", [](std::vector<uint8_t>& a) { a[4 + 40] = 0xFF; }, 5, 5, 0},
        {"attribute offset past the entry", [](std::vector<uint8_t>& a) { a[4 + 20] = 0xF0; a[4 + 21] = 0xFF; }, 5, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case spoils a fresh copy, so damage doesn't add up from one case to the next.
        std::vector<uint8_t> a = archive;
        c.spoil(a);
        files.set(LEVEL_FILE, a);
        FIELDSTG_map.setFile(0, LEVEL_FILE << 16);
        const Vec2 pos = {c.x, c.y};
        EXPECT_EQ(c.cell, FIELDSTG_map.getCell(0, &pos));
    }
}

TEST_F(FieldMapTest, StepsOnSlopesAndMirrors) {
    // A level of a single value: 18 slopes (row 1) mirrored; 9 and 24 have no row.
    for (int value : {18, 9, 24, 1}) {
        std::vector<uint8_t> archive = {4, 0, 0, 0};
        std::vector<uint8_t> level(24 + 3 + 4 + 8 + 8 + 8 + 64, 0);
        uint32_t offs[6] = {24, 27, 31, 39, 47, 55};
        memcpy(level.data(), offs, sizeof offs);
        level[24] = level[25] = 1;
        memset(level.data() + 55, value, 64);
        archive.insert(archive.end(), level.begin(), level.end());
        files.set(LEVEL_FILE, archive);
        FIELDSTG_map.setFile(0, LEVEL_FILE << 16);
        const Vec2 pos = {3, 3};
        Vec2 step;
        const int s = 1000;
        FIELDSTG_map.getWalkStep(&pos, s, 6, &step);
        SCOPED_TRACE(value);
        if (value == 18) {
            // With s = 1000 the integer division cuts 853.5 to 853 here and 331.5 to 331 on y.
            EXPECT_EQ(3496 * s / 4096, step.x);
            EXPECT_EQ(1358 * s / 4096, step.y);
        } else if (value == 24) {  // mirrored, no row: flat, mirrored
            EXPECT_EQ(4096 * s / 4096, step.x);
            EXPECT_EQ(0, step.y);
        } else {
            EXPECT_EQ(s, step.x);
            EXPECT_EQ(0, step.y);
        }
        FIELDSTG_map.getFlyStep(&pos, s, 1, &step);
        // The same result is expected for all four ground values, so flying ignores slopes and
        // mirroring. -2896 * 1000 / 4096 is -707.03, cut toward zero to -707.
        EXPECT_EQ(-2896 * s / 4096, step.x);
    }
}

// The points fit a diamond around the centre (108, 202): the middles of the sides, such as (100,
// 202) and (108, 200), still block, while the corners and points one pixel outside, such as (99,
// 202), are free.
TEST(FieldBoxes, CornersAreFreeCentresBlocked) {
    const Box box = {100, 116, 200, 204};  // half width 8
    struct Case {
        int32_t x, y, blocked;
    } cases[] = {{100, 200, 0}, {116, 204, 0}, {116, 200, 0}, {100, 204, 0}, {108, 202, 1}, {99, 202, 0},
                 {100, 202, 1}, {108, 200, 1}, {104, 201, 1}, {101, 200, 0}, {117, 202, 0}};
    for (const Case& c : cases) EXPECT_EQ(c.blocked, fieldBoxBlocks(&box, c.x, c.y)) << c.x << "," << c.y;
    const Box flat = {10, 11, 20, 20};  // narrower than 4 pixels: no height
    EXPECT_EQ(1, fieldBoxBlocks(&flat, 10, 20));
    EXPECT_EQ(1, fieldBoxBlocks(&flat, 11, 20));
    EXPECT_EQ(0, fieldBoxBlocks(&flat, 12, 20));
    // With no characters and no spots every point is free.
    const Vec2 pos = {108, 202};
    EXPECT_EQ(1, FIELDSTG_map.isTileFree(&pos));
}

}  // namespace
