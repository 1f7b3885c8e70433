// The stages' frame-table stepper with each of its options, and the
// tile-animation task of the animated stages over a stage's map objects.
#include "field/stage_anim.h"

#include "engine/gfx.h"
#include "field/field_mode.h"
#include "pc/shim/codec_tools.h"

#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int32_t gTicks = 1;

class StageAnim : public ::testing::Test {
protected:
    void SetUp() override {
        saved = GFX.funcs.getFrameTime;
        GFX.funcs.getFrameTime = [] { return gTicks; };
        gTicks = 1;
        savedObjects = FIELDSTG_state.objects;
    }
    void TearDown() override {
        GFX.funcs.getFrameTime = saved;
        FIELDSTG_state.objects = savedObjects;
        gTicks = 1;
    }
    int32_t (*saved)();
    StageTile* savedObjects;
};

const AnimFrame* table(int32_t stage, int k) { return tileAnimSetFor(stage)->tables[k]; }

TEST_F(StageAnim, LoopingTableRunsItsRowsThenWraps) {
    const AnimFrame* t1 = table(233, 0);
    AnimState a;
    resetAnimation(&a, t1);
    for (int i = 0; i < 17; i++) ASSERT_EQ(50, stepLoopingAnimation(&a, t1)) << i;
    EXPECT_EQ(44, stepLoopingAnimation(&a, t1));
    // Run to the last row (44/6), then through it.
    int32_t total = 0;
    for (int i = 0; t1[i].frame != ANIM_END_FRAME; i++) total += t1[i].duration;
    for (int i = 18; i < total - 1; i++) stepLoopingAnimation(&a, t1);
    EXPECT_EQ(18, a.index);
    EXPECT_EQ(1, a.timer);
    EXPECT_EQ(50, stepLoopingAnimation(&a, t1));
    EXPECT_EQ(0, a.index);
    EXPECT_EQ(18, a.timer);
}

struct StepCase {
    const char* name;
    std::vector<AnimFrame> frames;
    AnimState start;
    AnimEnd end;
    AnimWidth width;
    std::vector<int32_t> ticks;
    std::vector<int32_t> want;  // the answers
    AnimState after;
};

TEST_F(StageAnim, StepperOptions) {
    const std::vector<StepCase> cases = {
        // A slow frame counts 4 ticks: a row of 4 ends exactly.
        {"slow frame", {{1, 4}, {2, 5}, {255, 0}}, {0, 4}, ANIM_LOOP, ANIM_DURATION_16, {6}, {2}, {1, 5}},
        // One tick left, then rows of 1, 1 and 8: a step of 4 returns R1 and rests on R3.
        {"catch-up", {{9, 1}, {11, 1}, {12, 1}, {13, 8}, {255, 0}}, {0, 1}, ANIM_LOOP, ANIM_DURATION_16, {4, 1},
         {11, 13}, {3, 6}},
        // A once-played table answers 255 on reaching its end and after, also past the end row's duration.
        {"once", {{5, 2}, {255, 3}}, {0, 2}, ANIM_ONCE, ANIM_DURATION_16, {1, 1, 1, 1, 1, 4, 4},
         {5, 255, 255, 255, 255, 255, 255}, {1, 0}},
        {"once, end of 0", {{5, 1}, {255, 0}}, {0, 1}, ANIM_ONCE, ANIM_DURATION_16, {1, 1, 1}, {255, 255, 255}, {1, 0}},
        // A held table keeps its last frame, its timer refilled by end + last.
        {"hold", {{5, 1}, {6, 3}, {255, 10}}, {0, 1}, ANIM_HOLD, ANIM_DURATION_16, {1, 3, 4, 4, 4, 1},
         {6, 6, 6, 6, 6, 6}, {1, 13}},
        // Low-byte durations: 260 lasts 4.
        {"low byte", {{1, 1}, {2, 260}, {3, 5}, {255, 0}}, {0, 1}, ANIM_LOOP, ANIM_DURATION_LOW_BYTE, {1, 3, 1},
         {2, 2, 3}, {2, 5}},
        // The same row read whole lasts 260.
        {"whole", {{1, 1}, {2, 260}, {3, 5}, {255, 0}}, {0, 1}, ANIM_LOOP, ANIM_DURATION_16, {1, 3, 1}, {2, 2, 2},
         {1, 256}},
        // A looping table without a positive duration is bounded, not endless.
        {"no duration", {{1, 0}, {2, 0}, {255, 0}}, {0, 1}, ANIM_LOOP, ANIM_DURATION_16, {1, 1}, {2, 1}, {0, -1}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        AnimState a = c.start;
        std::vector<int32_t> got;
        for (int32_t t : c.ticks) {
            gTicks = t;
            got.push_back(stepAnim(&a, c.frames.data(), c.end, c.width));
        }
        EXPECT_EQ(c.want, got);
        EXPECT_EQ(c.after.index, a.index);
        EXPECT_EQ(c.after.timer, a.timer);
    }
}

TEST_F(StageAnim, TablesFromDataAreChecked) {
    const AnimFrame untimed[] = {{1, 0}, {2, 0}, {255, 0}};
    const AnimFrame open[] = {{1, 4}, {2, 4}};
    const AnimFrame good[] = {{1, 0}, {2, 4}, {255, 0}};
    EXPECT_EQ(0, animTableValid(untimed, 3, ANIM_LOOP));
    EXPECT_EQ(1, animTableValid(untimed, 3, ANIM_ONCE));
    EXPECT_EQ(0, animTableValid(open, 2, ANIM_ONCE));
    EXPECT_EQ(1, animTableValid(good, 3, ANIM_LOOP));
    EXPECT_EQ(0, animTableValid(good, 2, ANIM_LOOP));
    EXPECT_EQ(0, animTableValid(nullptr, 0, ANIM_LOOP));
}

TEST_F(StageAnim, StageTablesMatchAPythonTranscription) {
    std::string want;
    ASSERT_EQ(0, codec_test::run("/usr/bin/python3 " + std::string(QZK_SOURCE_DIR) + "/tests/src/field/stage_anim_table.py",
                                 &want));
    std::string got;
    int rows = 0;
    for (const TileAnimSet* s = TILE_ANIM_SETS; s->stage; s++, rows++) {
        got += std::to_string(s->stage) + " " + std::to_string(s->stepOnce);
        for (int k = 0; k < s->count; k++) {
            got += " |";
            for (const AnimFrame* f = s->tables[k];; f++) {
                got += " " + std::to_string(f->frame) + "/" + std::to_string(f->duration);
                if (f->frame == ANIM_END_FRAME) break;
            }
        }
        got += "\n";
    }
    EXPECT_EQ(15, rows);
    EXPECT_EQ(want, got);
    EXPECT_EQ(nullptr, tileAnimSetFor(260));
    EXPECT_EQ(nullptr, createTileAnims(260));
}

// Map objects: two of anim 1, one of anim 2, one not animated, then the end.
struct TileRun {
    std::vector<StageTile> tiles;
    Task* task;
    explicit TileRun(int32_t stage, std::vector<uint8_t> anims) {
        for (uint8_t k : anims) {
            StageTile t{};
            t.visible = 1;
            t.anim = k;
            t.margin = 64;
            t.frame = 7;
            tiles.push_back(t);
        }
        tiles.push_back(StageTile{});
        FIELDSTG_state.objects = tiles.data();
        task = createTileAnims(stage);
    }
    ~TileRun() { task->destroy(task); }
    void frame() { task->update(task, nullptr); }
};

TEST_F(StageAnim, StepOnceAndPerTileTasks) {
    {
        // Stage 630 steps each of its three animations once a frame, and
        // every tile of an id shows the same frame; anim 0 and 4 are left.
        TileRun r(630, {1, 1, 0, 3, 4});
        r.frame();
        EXPECT_EQ(TASK_RUNNING, r.task->state);
        EXPECT_EQ(7, r.tiles[0].frame);
        for (int i = 0; i < 8; i++) r.frame();
        EXPECT_EQ(51, r.tiles[0].frame);
        EXPECT_EQ(51, r.tiles[1].frame);
        EXPECT_EQ(7, r.tiles[2].frame);
        EXPECT_EQ(73, r.tiles[3].frame);
        EXPECT_EQ(7, r.tiles[4].frame);
        // No tile names anim 2, yet it runs.
        const StageTileAnims* t = reinterpret_cast<StageTileAnims*>(r.task);
        EXPECT_EQ(1, t->anims[1].index);
    }
    {
        // Stage 406 steps its animation once per tile that names it: none here.
        TileRun r(406, {0, 2});
        for (int i = 0; i < 9; i++) r.frame();
        const StageTileAnims* t = reinterpret_cast<StageTileAnims*>(r.task);
        EXPECT_EQ(0, t->anims[0].index);
        EXPECT_EQ(8, t->anims[0].timer);
        EXPECT_EQ(7, r.tiles[1].frame);
    }
    {
        // Two tiles of one id on a per-tile stage run it twice as fast.
        TileRun r(406, {1, 1});
        for (int i = 0; i < 6; i++) r.frame();
        EXPECT_EQ(51, r.tiles[0].frame);
        // An end record first: nothing is touched.
        TileRun e(233, {});
        e.tiles[0].anim = 1;
        for (int i = 0; i < 30; i++) e.frame();
        EXPECT_EQ(0, e.tiles[0].frame);
    }
}

}  // namespace
