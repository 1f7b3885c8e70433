// Random battles and the encounter start: the step counter on a running
// stage with a battle area, the roll and the prize tables against python3
// transcriptions, and a run through a battle area that plays the transition
// and ends in the battle mode.
#include "field/encounters.h"

#include "engine/conditions.h"
#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/pad.h"
#include "engine/random.h"
#include "engine/system.h"
#include "field/field_actors.h"
#include "field/field_data.h"
#include "field/field_map.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "fixtures/served_files.h"
#include "pc/pad_pipeline.h"
#include "pc/shim/codec_tools.h"
#include "pc/screenshot.h"
#include "pc/speedup.h"
#include "psyx.h"

#include "qzk_test_paths.h"
#include "shared/le_bytes.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A command's output (stdout and stderr).
std::string output(const std::string& command) {
    std::string out;
    codec_test::run(command, &out);
    return out;
}

// A map level of w x h 128-pixel blocks whose every pixel is `value`.
std::vector<uint8_t> uniformLevel(int w, int h, uint8_t value) {
    // The grid names block 0 in all its cells and the tables between are zeros, so one 64-byte
    // part of `value` serves the whole level. For 4 x 8 blocks the grid takes 34 bytes and the six
    // parts together 126.
    std::vector<uint8_t> grid = {(uint8_t)w, (uint8_t)h};
    grid.resize(2 + w * h, 0);
    const std::vector<std::vector<uint8_t>> parts = {grid, std::vector<uint8_t>(4, 0), std::vector<uint8_t>(8, 0),
                                                     std::vector<uint8_t>(8, 0), std::vector<uint8_t>(8, 0),
                                                     std::vector<uint8_t>(64, value)};
    std::vector<uint8_t> out;
    // Offsets count from the start of the level, so the first one equals the size of the offset
    // table itself. Six 32-bit words are written ahead of the parts, and the offsets hold only
    // while the header constant matches those 24 bytes.
    uint32_t at = FIELD_MAP_LEVEL_HEADER;
    for (const auto& p : parts) leAdd32(&out, at), at += (uint32_t)p.size();
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Packs entries behind a table of 32-bit offsets, with no count stored, each entry padded with
// zeros to a multiple of 4. With five entries the first starts at 20; if it has 4 bytes the second
// starts at 24, and a 150-byte level there puts the third at 24 + 152 = 176.
std::vector<uint8_t> archive(const std::vector<std::vector<uint8_t>>& entries) {
    std::vector<uint8_t> out;
    uint32_t at = 4 * (uint32_t)entries.size();
    for (const auto& e : entries) leAdd32(&out, at), at += (uint32_t)((e.size() + 3) & ~3u);
    for (const auto& e : entries) {
        out.insert(out.end(), e.begin(), e.end());
        // Rounding the whole output works like rounding the entry, because the table and the
        // entries before it already end on a multiple of 4. The two roundings must agree or the
        // offsets above point into padding.
        out.resize((out.size() + 3) & ~3u, 0);
    }
    return out;
}

// A number table whose draws the tests can follow: entry i is (i * 1237 + 11) mod 4096.
void fillRandomTable() {
    // The factor is odd and the table has 4096 entries, so every value from 0 to 4095 occurs
    // exactly once. The first entries are 11, 1248, 2485, 3722 and then 4959 - 4096 = 863.
    for (int i = 0; i < RANDOM_TABLE_SIZE; i++) RANDOM_TABLE[i] = (uint16_t)((i * 1237 + 11) % RANDOM_TABLE_SIZE);
}

// The player's animation archive of the walking tests, built once.
const std::vector<uint8_t>& playerFile() {
    // The bytes are kept for the life of the process, so the Python script runs for the first test
    // and later ones reuse its result. An empty read is not kept: the next call would run the
    // script again.
    static std::vector<uint8_t> bytes;
    if (bytes.empty()) {
        // The process id in the name keeps test processes running side by side from deleting each
        // other's files.
        const std::string dir = testing::TempDir() + "enc" + std::to_string(getpid()) + "/";
        output("mkdir -p " + dir + " && python3 " + std::string(QZK_SOURCE_DIR) + "/tests/src/field/actor_files.py " +
            dir);
        bytes = codec_test::readFile(dir + "f391.bin");
        output("rm -rf " + dir);
    }
    return bytes;
}

// Stage 376 (mode 0x295) on served files: open ground everywhere, map level 4
// one battle area (byte `area`), a battle set of four lists whose battle i
// of list k fights encounter 10k + i + 1 on battle stage 20 + i.
class EncounterRun : public ::testing::Test {
  protected:
    qzktest::ServedFiles files;
    int32_t entries[FIELD_ACTOR_KINDS] = {};
    uint8_t widths[FIELD_ACTOR_WIDTHS] = {};
    StageTile objects[1] = {};
    FieldImages images = {};
    FieldActorEntry* actors[1] = {nullptr};
    StageSlot slots[1] = {};
    uint8_t events[8] = {};
    AreaBattle battles[4][8] = {};
    // `count` is the rate class of the area, not the number of battles: it is 5 here while each
    // list holds eight. The running stage points at these very lists, so a test can change the
    // class in the middle of a run.
    BattleList lists[4] = {};
    FieldBattles sets[1] = {};
    std::vector<FieldEncRow> encounters;
    std::vector<BattleEnemy> enemies;
    uint16_t savedTable[RANDOM_TABLE_SIZE];
    int32_t savedIndex = 0;
    BattleSetup savedSetup;
    int32_t savedFieldMode = 0;
    int32_t savedLanguage = 0;  // these runs play in language 1

    void SetUp() override {
        // The globals are saved before newGame and fillRandomTable overwrite them; TearDown puts
        // them back so that other tests in the process see their own table, index and setup.
        memcpy(savedTable, RANDOM_TABLE, sizeof savedTable);
        savedIndex = RANDOM.index;
        savedSetup = BATTLE_SETUP;
        savedFieldMode = GAME.lastFieldMode;
        fillRandomTable();
        TASK_REGISTRY.funcs.clear();
        HEAP.freeByTag(HEAP_TAG_MODE);
        ROOT_TASK = nullptr;
        GAME.funcs.newGame();
        // Read after newGame, so TearDown restores the language as it stood at this point and not
        // an earlier one.
        savedLanguage = LANGUAGE;
        LANGUAGE = 1;
        uint32_t seed = 11;
        // The contents of these files do not matter to the tests, which need them only to be
        // there. The running seed gives each one different noise.
        for (int32_t f : {352, 1416, 1415, 646, 225 + 1, 176 + 1}) files.set(f, codec_test::noise(4 * 2048, seed++));
        files.set(391, playerFile());
        setArea(1);
        // The upper 16 bits carry the file number, the same 391 that is served with the player's
        // animations above.
        entries[2] = (391 << 16) | 112;
        widths[113] = 32;
        images.actors[0] = ActorImage{640, 0, 640, 0, 0, 0, 0, 480};
        for (int k = 0; k < 4; k++) {
            lists[k].count = 5;
            for (int i = 0; i < 8; i++) {
                // The numbers encode where a battle came from, so a test can tell list and index
                // from the result: list 3, battle 7 gives encounter 10 * 3 + 7 + 1 = 38 on stage
                // 27.
                battles[k][i] = AreaBattle{10 * k + i + 1, 20 + i, 0x60040000 + i};
                lists[k].battles[i] = &battles[k][i];
            }
        }
        sets[0] = FieldBattles{0, 0, 0, {&lists[0], &lists[1], &lists[2], &lists[3]}};
        // Row 0 stays empty and stands for no enemy in an encounter. Rows 3 and 4 are named by no
        // encounter below; the prize test puts them in by hand.
        enemies = {{}, {101, 5, 40, 10, 6}, {102, 6, 50, 12, 7}, {458, 7, 60, 14, 8}, {457, 8, 70, 16, 9}};
        encounters.assign(40, FieldEncRow{});
        // Odd encounters lead with enemy row 2 and even ones with row 1. The ambush chance and
        // blocks differ from row to row, so a setup filled from the wrong encounter is noticed.
        // The rows reach 39, past 38, the highest number the lists use.
        for (int n = 1; n < 40; n++) {
            FieldEncRow& r = encounters[n];
            r.enemy[0] = 1 + n % 2;
            r.enemy[1] = 2;
            r.ambushChance = (uint8_t)n;
            r.kind = 1;
            for (int b = 0; b < 12; b++) r.blocks[b] = (uint8_t)(n + b);
        }
        install();
        PAD.init(0, 0);
        fastBattleEntrySetMode(1);  // the game's own pace, not the desktop's faster entry
    }
    void TearDown() override {
        fastBattleEntrySetMode(0);
        padPipelineReset();
        PAD.shutdown();
        // The registry is emptied before the mode heap is freed and the root pointer cleared after
        // it, so no task is looked up through memory that is gone.
        TASK_REGISTRY.funcs.clear();
        GFX.funcs.reset();
        GFX.funcs.freePrimBuffers();
        HEAP.freeByTag(HEAP_TAG_MODE);
        ROOT_TASK = nullptr;
        fieldDataClear();
        // The stage record pointed into the lists just freed.
        memset(&FIELDSTG_state, 0, offsetof(FieldState, defaultStart));
        // This comes before the saved values are written back, since a new game resets game state
        // and could otherwise undo them.
        GAME.funcs.newGame();
        GAME.lastFieldMode = savedFieldMode;
        LANGUAGE = savedLanguage;
        BATTLE_SETUP = savedSetup;
        memcpy(RANDOM_TABLE, savedTable, sizeof savedTable);
        RANDOM.index = savedIndex;
    }
    // Serves the map archive, whose last entry carries the area byte. SetUp calls it with 1; a
    // test that wants another area has to call it again before enter(), while the stage is not yet
    // loaded.
    void setArea(uint8_t area) {
        const std::vector<uint8_t> open = uniformLevel(4, 8, 1);
        files.set(1417, archive({std::vector<uint8_t>(4, 0), open, open, uniformLevel(4, 8, 0),
                                 uniformLevel(4, 8, area)}));
    }
    void install() {
        // Starts from the known row of the stage and replaces only the lists, so its other fields
        // stay as they are. A failed ASSERT leaves just this helper; SetUp runs on, and gtest then
        // skips the test body.
        const FieldStageRow* known = stageKnownRow(376);
        ASSERT_NE(nullptr, known);
        FieldStageRow row = *known;
        row.lists[FL_OBJECTS] = FieldBlob{objects, sizeof objects};
        row.lists[FL_IMAGES] = FieldBlob{&images, sizeof images};
        row.lists[FL_ACTORS] = FieldBlob{actors, sizeof actors};
        row.lists[FL_SLOTS] = FieldBlob{slots, sizeof slots};
        row.lists[FL_EVENTS] = FieldBlob{events, sizeof events};
        row.lists[FL_BATTLES] = FieldBlob{sets, sizeof sets};
        FieldData data = {};
        data.stages = &row;
        data.stageCount = 1;
        data.fileEntries = entries;
        data.actorWidths = widths;
        data.encounters = encounters.data();
        data.encounterCount = (int32_t)encounters.size();
        data.enemies = enemies.data();
        data.enemyCount = (int32_t)enemies.size();
        char why[200];
        ASSERT_EQ(0, fieldDataInstall(&data, why, sizeof why)) << why;
    }
    // The buttons stay held for all following frames until the next call.
    void pad(uint16_t game) { padHeldBit = game; }
    std::string frames(int n) {
        // gtest allows one capture of stdout at a time, so this must not be called while a test is
        // capturing by itself.
        testing::internal::CaptureStdout();
        for (int i = 0; i < n; i++) pcGameMainFrame();
        return testing::internal::GetCapturedStdout();
    }
    Task* field() { return TASK_REGISTRY.funcs.find(TASK_ID_FIELD, -1, -1); }
    // Runs one idle frame, requests the stage and steps until the field task is running and no
    // longer frozen, then two frames more. Running out of the 400 frames is not reported here:
    // callers check the returned player, which may be null.
    Actor* enter() {
        pad(0);
        frames(1);
        GAME.funcs.requestMode(0x0295, 0);
        for (int i = 0; i < 400 && !(field() && field()->state == TASK_RUNNING && !FIELDSTG_state.frozen); i++)
            frames(1);
        Actor* p = FIELDSTG_findPlayer();
        if (p) frames(2);
        return p;
    }
    // Back to a running field after a battle start called by hand.
    void settle() {
        // Undoes only the holds and the state of the field task. BATTLE_SETUP, the step count and
        // the random index keep what the battle start wrote, and the tests read some of that
        // afterwards.
        FIELDSTG_state.busy = FIELDSTG_state.battleStarting = 0;
        if (Task* f = field()) f->setState(f, TASK_RUNNING);
    }
};

// Steps the game one frame at a time and notes three moments: the frame the battle starts, the
// first frame with no tile left and the first with a next mode. The battle setup is then compared
// with the encounter row it names.
TEST_F(EncounterRun, ARunThroughABattleAreaPlaysTheTransitionAndEndsInTheBattleMode) {
    Actor* p = enter();
    ASSERT_NE(nullptr, p);
    ASSERT_NE(nullptr, FIELDSTG_state.battles);
    EXPECT_EQ(&lists[0], FIELDSTG_state.battles->battles[0]);
    lists[0].count = 0;  // rate 2000: the first counted step ends any count
    BATTLE_SETUP.randomBattles = 1;
    GAME.battleSteps = 1000;
    // Keeps the run away from ENCOUNTER_MOVIE_PROGRESS, at which an encounter leaves for the movie
    // mode and not for the battle.
    GAME.progress = 10;
    pad(PAD_UP);
    int frame = 0, endRow = -1, requested = -1;
    std::string out;
    for (; frame < 300 && out.find("boot: mode 0x600") == std::string::npos; frame++) {
        // Both are read before the frame runs, so the frame in which the battle starts can be
        // checked against the table entries it drew. A draw advances the index first and then
        // reads, hence index + 1 and index + 2 below.
        const bool starting = FIELDSTG_state.battleStarting;
        const int32_t index = RANDOM.index;
        out += frames(1);
        if (!starting && FIELDSTG_state.battleStarting) {
            // The area battle takes the next draw & 7; the roll the one after.
            const int32_t pick = RANDOM_TABLE[(index + 1) & 0xFFF] & 7;
            EXPECT_EQ(pick + 1, BATTLE_SETUP.battle);
            EXPECT_EQ(20 + pick, BATTLE_SETUP.stage);
            EXPECT_EQ(0x60040000 + pick, BATTLE_SETUP.music);
            // Remainders up to 255 are kept and larger ones are halved towards 256: entry 2, 2485,
            // leaves 181 and stays 181, while entry 3, 3722, leaves 1418 and becomes 837. The
            // largest remainder, 2303, gives 1279, so a count lies between 0 and 1279.
            const int32_t r = RANDOM_TABLE[(index + 2) & 0xFFF] % 2304;
            EXPECT_EQ(r <= 255 ? r : (r + 256) / 2, GAME.battleSteps);
        }
        if (FIELDSTG_state.battleStarting && endRow < 0) {
            // A tile counts as gone as soon as either of its coordinates is TILE_GONE.
            int left = 0;
            for (auto& row : FIELDSTG_tiles)
                for (const Vec2& t : row) left += t.x != TILE_GONE && t.y != TILE_GONE;
            // The centre tile is the one left when the moves end.
            if (left == 1) {
                EXPECT_NE(TILE_GONE, FIELDSTG_tiles[3][2].x);
            }
            if (left == 0) endRow = frame;
        }
        if (requested < 0 && GAME.nextMode) requested = frame;
    }
    EXPECT_NE(std::string::npos, out.find("boot: mode 0x600")) << out;
    EXPECT_EQ(15, requested - endRow);  // the end row's frame is the first of the 16
    const BattleSetup& b = BATTLE_SETUP;
    const FieldEncRow& row = encounters[b.battle];
    EXPECT_EQ(row.ambushChance, b.ambushChance);
    EXPECT_EQ(1, b.encounterKind);
    EXPECT_EQ(0, memcmp(row.blocks, b.blocks, 12));
    EXPECT_EQ(enemies[row.enemy[0]].fighter, b.enemies[0].fighter);
    EXPECT_EQ(enemies[row.enemy[0]].hp, b.enemies[0].hp);
    EXPECT_EQ(102, b.enemies[1].fighter);
    // The encounter's third enemy is row 0, the empty one, so its place in the setup holds fighter
    // 0.
    EXPECT_EQ(0, b.enemies[2].fighter);
    EXPECT_EQ(0, b.hasPrize);
    EXPECT_EQ(0x0295, GAME.fieldMode);
    EXPECT_LT(GAME.fieldPos[1], 941 << 8);  // where the run stopped
}

// Draws the transition in a real window, swaps the copied picture for coloured tiles, and lets
// Python compare the colour at each tile's centre with the colour of the tile on top there.
TEST_F(EncounterRun, TheScreenShowsTheTilesOfTheLastPictureSlidingAway) {
    ASSERT_EQ(1, PsyX_Initialise("encounter test", 320, 240, 0));
    SetDispMask(1);
    Actor* p = enter();
    ASSERT_NE(nullptr, p);
    lists[0].count = 0;
    BATTLE_SETUP.randomBattles = 1;
    GAME.battleSteps = 1000;
    pad(PAD_UP);
    for (int i = 0; i < 40 && !FIELDSTG_state.battleStarting; i++) frames(1);
    ASSERT_EQ(1, FIELDSTG_state.battleStarting);
    pad(0);
    frames(1);  // the copy is taken
    // The copy replaced by tiles of one colour each: red by column, green by row.
    std::vector<uint16_t> copy(320 * 240);
    // A tile is 64 x 40 pixels, and column and row can be read back from its colour. Column 2, row
    // 3 gets red 14, green 16 and blue 16. Neighbours differ by 5 in red or 4 in green, about 41
    // and 33 in 8 bits, well over the tolerance of 8 used below.
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) copy[y * 320 + x] = (uint16_t)((4 + 5 * (x / 64)) | ((4 + 4 * (y / 40)) << 5) | (16 << 10));
    RECT at = {TRANSITION_COPY_X, 0, 320, 240};
    // This has to follow the frame that takes the copy, or the game's own picture would overwrite
    // the colours.
    LoadImage(&at, copy.data());
    frames(6);
    const std::string shot = testing::TempDir() + "transition_" + std::to_string(getpid()) + ".png";
    // No frame runs between this shot and the reading of the tile positions below, so picture and
    // positions belong to the same moment.
    pcSaveShot(shot.c_str(), 320, 240);
    // Where each tile stands now, and the colour it was given.
    std::string points;
    int gone = 0;
    for (int r = 0; r < TRANSITION_ROWS; r++)
        for (int c = 0; c < TRANSITION_COLUMNS; c++) {
            const Vec2 t = FIELDSTG_tiles[r][c];
            if (t.x == TILE_GONE || t.y == TILE_GONE) {
                gone++;
                continue;
            }
            // Gives the centre of the tile, half of 64 and of 40 from its corner, then its column
            // and row. A tile of column 1, row 1 standing at (64, 40) becomes " 96,60,1,1".
            points += " " + std::to_string(t.x + 32) + "," + std::to_string(t.y + 20) + "," + std::to_string(c) + "," +
                      std::to_string(r);
        }
    EXPECT_GE(gone, 2);
    EXPECT_LE(gone, 4);
    EXPECT_NE(0, FIELDSTG_tiles[0][1].x);  // tile (1, 0) has begun to slide
    const std::string py = codec_test::pythonWith("PIL");
    // The skip comes after the checks on the tile grid, so those count even where the picture
    // cannot be read.
    if (py.empty()) GTEST_SKIP() << "python3 with Pillow not found";
    // The copy's texels carry no semi-transparency bit, so each tile shows its
    // colour whole; where tiles overlap, the earlier tile of the grid is on top;
    // where the first tile stood, the screen is dark.
    const std::string out = output(py + " -c \"import sys; from PIL import Image\n"
                                        "im = Image.open(sys.argv[1]).convert('RGB')\n"
                                        "tiles = [tuple(map(int, p.split(','))) for p in sys.argv[2:]]\n"
                                        "for x, y, c, r in tiles:\n"
                                        "  top = next(t for t in tiles if t[0] - 32 <= x < t[0] + 32 and t[1] - 20 <= y < t[1] + 20)\n"
                                        "  want = ((4 + 5 * top[2]) * 255 // 31, (4 + 4 * top[3]) * 255 // 31)\n"
                                        "  got = im.getpixel((x, y))\n"
                                        "  if abs(got[0] - want[0]) > 8 or abs(got[1] - want[1]) > 8:\n"
                                        "    print(x, y, c, r, got, want)\n"
                                        "if sum(im.getpixel((300, 20))) > 40: print('the first tile gone still shows')\" " +
                                        shot + points);
    std::remove(shot.c_str());
    // Python prints a line for each centre with the wrong colour. An error in the script itself
    // also lands here, since the command's stderr is collected too.
    EXPECT_EQ("", out);
}

TEST_F(EncounterRun, StepsCountOnEveryEighthFrameOfRunningOnly) {
    Actor* p = enter();
    ASSERT_NE(nullptr, p);
    // High enough that the steps counted below cannot bring it to 0, which would start a battle
    // and stop the counter.
    GAME.battleSteps = 2000;
    // The field's holds keep the counter still, whoever calls it.
    struct Case {
        const char* what;
        int32_t FieldState::*flag;
    } cases[] = {{"busy", &FieldState::busy},
                 {"acting", &FieldState::acting},
                 {"frozen", &FieldState::frozen},
                 {"starting a battle", &FieldState::battleStarting}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FIELDSTG_state.*c.flag = 1;
        for (int i = 0; i < 40; i++) FIELDSTG_countBattleSteps();
        EXPECT_EQ(2000, GAME.battleSteps);
        FIELDSTG_state.*c.flag = 0;
    }
    // Called directly, one call is one step, and rate class 5 takes 18 off. The wait of eight
    // frames between steps shows only when the running player drives the counter, so the 80 frames
    // below make 10 steps.
    FIELDSTG_countBattleSteps();
    EXPECT_EQ(2000 - 18, GAME.battleSteps);
    pad(PAD_UP);
    frames(2);
    ASSERT_EQ(3, p->task.substate);
    int32_t before = GAME.battleSteps;
    frames(80);
    EXPECT_EQ(10 * 18, before - GAME.battleSteps);
    // Walking slowly moves the player without counting.
    p->walks = 1;
    frames(2);
    EXPECT_EQ(2, p->task.substate);
    before = GAME.battleSteps;
    // The position is compared as well, to show that the player really moved while the count stood
    // still.
    const int32_t y = p->pos.y;
    frames(80);
    EXPECT_LT(p->pos.y, y);
    EXPECT_EQ(before, GAME.battleSteps);
}

TEST_F(EncounterRun, RateClassesLastTheirCountsAndSwitchedOffStillRolls) {
    Actor* p = enter();
    ASSERT_NE(nullptr, p);
    // `steps` is the count divided by the rate of the class, rounded up: 1279 at 18 a step takes
    // 72. The row with 60 lands exactly on 0 after ten steps of 6, which shows that reaching 0
    // already ends the count.
    struct Case {
        int32_t rateClass, count, on, steps;
    } cases[] = {{5, 1279, 1, 72}, {1, 1279, 1, 427}, {0, 1279, 1, 1}, {3, 60, 1, 10}, {4, 1279, 0, 143}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rateClass);
        lists[0].count = c.rateClass;
        BATTLE_SETUP.randomBattles = c.on;
        GAME.battleSteps = c.count;
        int steps = 0;
        // The limit only keeps a counter that does not end from looping forever; the longest case
        // takes 427 steps.
        while (steps < 2000) {
            const int32_t index = RANDOM.index;
            steps++;
            FIELDSTG_countBattleSteps();
            // The end of a count is seen by the draw and not by a battle, because with random
            // battles switched off a new count is rolled and no battle starts.
            if (RANDOM.index != index) break;  // a count was drawn
        }
        EXPECT_EQ(c.steps, steps);
        EXPECT_EQ(c.on, FIELDSTG_state.battleStarting);
        EXPECT_GE(GAME.battleSteps, 0);
        EXPECT_LE(GAME.battleSteps, 1279);
        // Without this the hold left by a started battle would stop the counter in the next case.
        settle();
    }
    // Outside the rate classes nothing counts; without a list or a set for
    // the area nothing counts and no area battle starts.
    BattleList** areaList = &FIELDSTG_state.battles->battles[0];
    // The set and the address of its first list are taken before the cases run, as one case clears
    // the pointer to the set and both are needed to put things back.
    FieldBattles* set = FIELDSTG_state.battles;
    struct Still {
        const char* what;
        std::function<void()> make;
        // True where there is no list to take a battle from; only those cases also try to start an
        // area battle.
        bool startsNone;
    } stills[] = {{"rate class 6", [&] { lists[0].count = 6; }, false},
                  {"rate class -1", [&] { lists[0].count = -1; }, false},
                  {"no list for the area", [&] { *areaList = nullptr; }, true},
                  {"no battle set", [&] { FIELDSTG_state.battles = nullptr; }, true}};
    BATTLE_SETUP.randomBattles = 1;
    for (const Still& s : stills) {
        SCOPED_TRACE(s.what);
        s.make();
        GAME.battleSteps = 5;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        FIELDSTG_countBattleSteps();
        if (s.startsNone) FIELDSTG_startAreaBattle();
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(5, GAME.battleSteps);
        EXPECT_EQ(0, FIELDSTG_state.battleStarting);
        FIELDSTG_state.battles = set;
        *areaList = &lists[0];
        lists[0].count = 5;
    }
}

// Steps are counted every few frames: an area outside the rate classes is
// said once, and again only when its class changes.
TEST_F(EncounterRun, ARateClassOutsideTheTableIsSaidOnce) {
    ASSERT_NE(nullptr, enter());
    BATTLE_SETUP.randomBattles = 1;
    // The second class shows that a change of class is reported again, and the three calls for
    // each show that a repeat is not.
    for (int rate : {77, 78}) {
        SCOPED_TRACE(rate);
        lists[0].count = rate;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        for (int i = 0; i < 3; i++) FIELDSTG_countBattleSteps();
        const std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        const std::string line = "rate class " + std::to_string(rate) + " is outside 0 to 5";
        size_t n = 0;
        for (size_t at = said.find(line); at != std::string::npos; at = said.find(line, at + 1)) n++;
        EXPECT_EQ(1u, n) << said;
    }
    lists[0].count = 5;
}

TEST_F(EncounterRun, OffTheBattleAreasNothingCountsAndNoAreaBattleStarts) {
    setArea(0);
    Actor* p = enter();
    ASSERT_NE(nullptr, p);
    // A single counted step at class 5 would use this up and start a battle, so one call is enough
    // to show that nothing counts.
    GAME.battleSteps = 5;
    BATTLE_SETUP.randomBattles = 1;
    FIELDSTG_countBattleSteps();
    FIELDSTG_startAreaBattle();
    EXPECT_EQ(5, GAME.battleSteps);
    EXPECT_EQ(0, FIELDSTG_state.battleStarting);
}

// Checks indexes just outside the eight battles, an empty place inside them, and then valid
// starts, where 10 * 3 + index + 1 names the encounter.
TEST_F(EncounterRun, EventBattlesTakeTheFourthListAndAreBounded) {
    Actor* p = enter();
    ASSERT_NE(nullptr, p);
    for (int32_t index : {-1, 8}) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        FIELDSTG_startEventBattle(index);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(0, FIELDSTG_state.battleStarting) << index;
    }
    lists[3].battles[2] = nullptr;
    FIELDSTG_startEventBattle(2);
    EXPECT_EQ(0, FIELDSTG_state.battleStarting);
    // Goes through the function table this time. The flag checked below is still clear after this
    // start and is set by FIELDSTG_startEventBattle5, which takes battle 5, encounter 36.
    FIELDSTG_battleFuncs.startEventBattle(7);
    EXPECT_EQ(38, BATTLE_SETUP.battle);
    EXPECT_EQ(27, BATTLE_SETUP.stage);
    EXPECT_EQ(BATTLE_MODE, reinterpret_cast<FieldTask*>(field())->nextMode);
    settle();
    EXPECT_EQ(0, FLAGS_00.checkCondition(15, 1));
    EXPECT_EQ(nullptr, FIELDSTG_startEventBattle5());
    EXPECT_EQ(36, BATTLE_SETUP.battle);
    EXPECT_EQ(1, FLAGS_00.checkCondition(15, 1));
    settle();
    // At progress 43 the encounter leaves for the movie.
    GAME.progress = ENCOUNTER_MOVIE_PROGRESS;
    FIELDSTG_startEncounter(3);
    EXPECT_EQ(ENCOUNTER_MOVIE_MODE, reinterpret_cast<FieldTask*>(field())->nextMode);
    settle();
    // Past the table: nothing starts.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    FIELDSTG_startEncounter(FIELD_ENCOUNTERS);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(0, FIELDSTG_state.battleStarting);
}

TEST_F(EncounterRun, PrizeFightersPickTheirPrizeWithTheDrawFirst) {
    Actor* p = enter();
    ASSERT_NE(nullptr, p);
    // Swaps the lead enemy in the installed table itself. The fieldDataClear in TearDown drops the
    // change.
    FIELDSTG_encounters[5].enemies[0] = &FIELDSTG_enemies[3];  // fighter 458, even
    FIELDSTG_encounters[6].enemies[0] = &FIELDSTG_enemies[4];  // fighter 457, odd
    GAME.mode = 718;
    // The next draw is entry 1, 1248, whose low four bits are 0, so the prize expected below is
    // 394.
    RANDOM.index = 0;
    FIELDSTG_startEncounter(5);
    EXPECT_EQ(1, BATTLE_SETUP.hasPrize);
    EXPECT_EQ(RANDOM_TABLE[1] & 15 ? 389 : 394, BATTLE_SETUP.prize);
    EXPECT_EQ(1, RANDOM.index);
    settle();
    int rare = 0;
    while ((RANDOM_TABLE[(rare + 1) & 0xFFF] & 31) != 0) rare++;
    // Placed one before an entry that is a multiple of 32, because the draw advances the index
    // first. In this table entry 1 already is one, 39 * 32, so `rare` is 0.
    RANDOM.index = rare;
    GAME.mode = 554;
    FIELDSTG_startEncounter(6);
    EXPECT_EQ(390, BATTLE_SETUP.prize);
    settle();
    // An ordinary first fighter draws nothing and has no prize.
    FIELDSTG_startEncounter(7);
    EXPECT_EQ(0, BATTLE_SETUP.hasPrize);
    // The index still stands where the draw of the encounter before left it.
    EXPECT_EQ(rare + 1, RANDOM.index);
    settle();
}

TEST(EncounterData, EnemyReferencesAreBoundedAndRowsPastTheTableRefused) {
    BattleEnemy enemies[3] = {{}, {1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}};
    FieldEncRow rows[2] = {};
    rows[1].enemy[0] = 2;
    // One past the last valid row, 2. The message counts the enemies of an encounter from 1 but
    // encounters and enemy rows from 0, so this entry is reported as enemy 3 of encounter 1.
    rows[1].enemy[2] = 3;
    FieldData data = {};
    data.encounters = rows;
    data.encounterCount = 2;
    data.enemies = enemies;
    data.enemyCount = 3;
    char why[200] = "";
    EXPECT_EQ(-1, fieldDataInstall(&data, why, sizeof why));
    EXPECT_STREQ("field encounter 1: enemy 3 names row 3, outside the 3 enemy rows", why);
    rows[1].enemy[2] = -4;
    EXPECT_EQ(-1, fieldDataInstall(&data, why, sizeof why));
    data.encounterCount = FIELD_ENCOUNTERS + 1;
    EXPECT_EQ(-1, fieldDataInstall(&data, why, sizeof why));
    rows[1].enemy[2] = 0;
    data.encounterCount = 2;
    ASSERT_EQ(0, fieldDataInstall(&data, why, sizeof why)) << why;
    EXPECT_EQ(2, FIELDSTG_encounters[1].enemies[0]->fighter);
    // Encounters beyond the rows supplied still point at an enemy, an empty one with fighter 0,
    // until the data is cleared; after that the pointers are null.
    EXPECT_EQ(0, FIELDSTG_encounters[300].enemies[0]->fighter);
    // The harness reads the same rows, by enemy row.
    FieldEncounter row;
    BattleEnemy enemy;
    ASSERT_EQ(1, fieldEncounterRead(1, &row));
    // This reading gives enemies as row numbers, where the installed table holds pointers.
    EXPECT_EQ(2, row.enemies[0]);
    EXPECT_EQ(1, fieldEnemyRead(row.enemies[0], &enemy));
    EXPECT_EQ(2, enemy.fighter);
    EXPECT_EQ(0, fieldEncounterRead(FIELD_ENCOUNTERS, &row));
    EXPECT_EQ(0, fieldEnemyRead(FIELD_ENEMIES, &enemy));
    fieldDataClear();
    EXPECT_EQ(nullptr, FIELDSTG_encounters[1].enemies[0]);
    EXPECT_EQ(0, fieldEncounterRead(1, &row));
}

TEST(EncounterRolls, NewCountsMatchAPythonRoll) {
    uint16_t saved[RANDOM_TABLE_SIZE];
    memcpy(saved, RANDOM_TABLE, sizeof saved);
    // There is no fixture here, so the test saves and restores the globals it changes by itself.
    const int32_t savedIndex = RANDOM.index, savedSteps = GAME.battleSteps;
    fillRandomTable();
    const std::string path = testing::TempDir() + "rolls_" + std::to_string(getpid()) + ".bin";
    // Written as raw memory and read by Python as little-endian 16-bit words, so the host has to
    // be little-endian.
    codec_test::writeFile(path, RANDOM_TABLE, sizeof RANDOM_TABLE);
    std::string got;
    // Starting near the end takes the 300 draws over the edge of the table: the 96th reads entry
    // 0.
    RANDOM.index = 4000;
    for (int i = 0; i < 300; i++) {
        FIELDSTG_rollBattleSteps();
        got += std::to_string(GAME.battleSteps) + "\n";
    }
    const std::string want = output("python3 -c \"import struct,sys\n"
                                 "t = struct.unpack('<4096H', open(sys.argv[1], 'rb').read())\n"
                                 "for i in range(300):\n"
                                 "  r = t[(4001 + i) % 4096] % 2304\n"
                                 "  print(r if r <= 255 else (r + 256) // 2)\" " + path);
    std::remove(path.c_str());
    EXPECT_EQ(want, got);
    memcpy(RANDOM_TABLE, saved, sizeof saved);
    RANDOM.index = savedIndex;
    GAME.battleSteps = savedSteps;
}

TEST(EncounterPrizes, EveryStageMatchesAPythonTranscription) {
    std::string got;
    // Covers 239 modes with the first and last prize fighter, 2868 lines in all. The two outputs
    // are compared as one text, so the order of these loops has to be that of the Python script.
    for (int32_t mode = 0x200; mode <= 0x2EE; mode++)
        for (int32_t fighter : {457, 464})
            for (int32_t progress : {44, 45})
                for (int32_t random : {1, 32, 16}) {
                    // The three draws differ under the masks 15 and 31: 1 is nonzero under both,
                    // 32 is zero under both, and 16 is zero under 15 only.
                    char line[64];
                    snprintf(line, sizeof line, "%d %d %d %d %d\n", mode, fighter, progress, random,
                             FIELDSTG_pickPrize(fighter, mode, progress, random));
                    got += line;
                }
    const std::string want = output("python3 " + std::string(QZK_SOURCE_DIR) + "/tests/src/field/prize_tables.py");
    EXPECT_EQ(want, got);
    // Fixed results that do not depend on the script. Fighters 456 and 465 lie just outside 457 to
    // 464 and get prize 0.
    struct Case {
        int32_t fighter, mode, progress, random, prize;
    } cases[] = {{464, 718, 0, 1, 389}, {464, 718, 0, 16, 394}, {457, 554, 0, 1, 377}, {457, 554, 0, 32, 390},
                 {459, 652, 45, 3, 383}, {459, 652, 45, 64, 392}, {461, 700, 0, 1, 375}, {462, 700, 0, 48, 390},
                 {456, 554, 0, 1, 0},    {465, 554, 0, 1, 0}};
    for (const Case& c : cases) EXPECT_EQ(c.prize, FIELDSTG_pickPrize(c.fighter, c.mode, c.progress, c.random));
}

}  // namespace
