// The stages' map-object tasks on fixture stage tables: tile effects, the
// animators, the glowing groups with their wanderers and the arctangent they
// steer by, run frame by frame on bare tasks.
#include "field/stage_tiles.h"

#include "engine/gfx.h"
#include "engine/random.h"
#include "engine/sound.h"
#include "field/field_actors.h"
#include "field/field_events.h"
#include "field/field_mode.h"
#include "field/stage_objects.h"
#include "fixtures/gfx/packet_chain.h"
#include "libgpu.h"
#include "pc/shim/codec_tools.h"

#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gTileSounds;
int16_t gTileVoice;
// Hands out voice numbers 1, 2, 3 and so on, restarting in SetUp, so a later key-off can be
// matched to the exact play call that began the voice.
int16_t recordTileSound(int32_t code) {
    char line[32];
    snprintf(line, sizeof line, "0x%X", (uint32_t)code);
    gTileSounds.push_back(line);
    return ++gTileVoice;
}
std::vector<std::string> gKeyOffs;
// Logs code and voice together as "code/voice", which tells two runs of the same sound apart.
void recordTileKeyOff(int32_t code, int32_t voice) {
    char line[48];
    snprintf(line, sizeof line, "0x%X/%d", (uint32_t)code, voice);
    gKeyOffs.push_back(line);
}

// A fixture RANDOM: the values in turn, counting the draws.
std::vector<int32_t> gRandoms;
// Serves both as the read position, taken modulo the list length so that the list repeats, and as
// a probe: a change across one frame means the task drew a number in that frame.
size_t gDraws;
int32_t scriptedRandom() {
    // An empty list yields 0 rather than dividing by zero, so tests that don't care about
    // randomness need no script.
    const int32_t v = gRandoms.empty() ? 0 : gRandoms[gDraws % gRandoms.size()];
    gDraws++;
    return v;
}

// Builds a record with everything zero but the id, place and margin. The margin must not be zero,
// because obj() takes a zero margin for the end record and would skip the tile.
StageTile tileOf(int32_t anim, int32_t x, int32_t y) {
    StageTile t = {};
    t.anim = (uint8_t)anim;
    t.margin = 1;
    t.x = (int16_t)x;
    t.y = (int16_t)y;
    return t;
}

// Joins with single spaces so that one string comparison checks count, order and content together.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += (s.empty() ? "" : " ") + x;
    return s;
}

// Swaps the global hooks for recorders, runs tasks without the rest of the engine and puts the
// globals back afterwards. The table member backs FIELDSTG_state.objects, so tasks see the same
// records that the tests read and write.
class StageTiles : public ::testing::Test {
  protected:
    FieldState savedState = {};
    Random savedRandom = {};
    int16_t (*savedPlay)(int32_t) = nullptr;
    void (*savedKeyOff)(int32_t, int32_t) = nullptr;
    int32_t savedFrameTime = 0;
    // Must stay alive and unmoved while a task uses the stage objects, since the state holds a
    // bare pointer into it. Each install() replaces the storage, so pointers taken from an earlier
    // table no longer hold.
    std::vector<StageTile> table;

    void SetUp() override {
        // The copies are taken before anything is overwritten, because TearDown can only restore
        // what was saved here.
        savedState = FIELDSTG_state;
        savedRandom = RANDOM;
        savedPlay = SOUND.playSound;
        savedKeyOff = SOUND.keyOff;
        savedFrameTime = GFX.frameTime;
        SOUND.playSound = recordTileSound;
        SOUND.keyOff = recordTileKeyOff;
        // Only the draw function is replaced; TearDown restores the whole RANDOM structure, which
        // covers any other field a task changes.
        RANDOM.next = scriptedRandom;
        gRandoms.clear();
        gDraws = 0;
        gTileSounds.clear();
        gKeyOffs.clear();
        gTileVoice = 0;
        // Tests look tasks up by function number, so an entry left by an earlier test could be
        // found in place of the new task.
        TASK_REGISTRY.funcs.clear();
        memset(&FIELDSTG_state, 0, sizeof FIELDSTG_state);
        // With a frame time of 1, one frame equals one tick, and the frame counts in the tests can
        // be read as ticks. Tests that need another rate set it themselves.
        GFX.frameTime = 1;
    }
    void TearDown() override {
        TASK_REGISTRY.funcs.clear();
        FIELDSTG_state = savedState;
        RANDOM = savedRandom;
        SOUND.playSound = savedPlay;
        SOUND.keyOff = savedKeyOff;
        GFX.frameTime = savedFrameTime;
    }
    // The stage's objects: the records given, then the end record.
    void install(std::vector<StageTile> records) {
        // The argument is a copy, so the caller's list keeps its original values even after tasks
        // have changed the installed records.
        table = std::move(records);
        table.push_back(StageTile{});
        // The pointer is taken after the end record is appended, because push_back may move the
        // storage.
        FIELDSTG_state.objects = table.data();
    }
    // Gives the first record of the id, so tests with repeated ids index the table directly.
    StageTile& obj(int32_t anim) {
        for (StageTile& t : table)
            if (t.anim == anim && t.margin) return t;
        // An id that isn't installed yields the zeroed end record, so a check against 0 means
        // something only for an id that is in the table.
        return table.back();
    }
    // One frame of a task and its children; null once it has ended.
    static Task* frame(Task* t) { return t ? hostRunTaskOnce(t) : nullptr; }
    // A null task stays null through the remaining steps, so asking for more frames than the task
    // lives does no harm.
    static Task* frames(Task* t, int32_t n) {
        for (int32_t i = 0; i < n; i++) t = frame(t);
        return t;
    }
};

// ---- the arctangent -------------------------------------------------------

TEST_F(StageTiles, GetAngleGivesTheFourCornerCasesAndFollowsAtan2WithinOne) {
    // A turn is 256 units: +y is 64, +x is 128, and the diagonal to -x, -y is 224, halfway between
    // 192 and 256. Two zeros have no direction, yet must still give the fixed value 32.
    EXPECT_EQ(32, stageGetAngle(0, 0));
    EXPECT_EQ(128, stageGetAngle(10, 0));
    EXPECT_EQ(64, stageGetAngle(0, 10));
    EXPECT_EQ(224, stageGetAngle(-10, -10));
    // The tangent table against sums taken apart from it.
    int64_t sum = 0, weighted = 0;
    for (int i = 0; i < ANGLE_TANGENTS; i++) {
        sum += STAGE_ANGLE_TANGENTS[i];
        // The sum weighted by index catches two swapped entries, which the plain sum would let
        // through.
        weighted += i * STAGE_ANGLE_TANGENTS[i];
    }
    EXPECT_EQ(1023771, sum);
    EXPECT_EQ(23436190, weighted);
    std::string out;
    const std::string script = std::string(QZK_SOURCE_DIR) + "/tests/src/field/stage_tiles.py";
    // The script prints lines of dx, dy and the expected angle. A failed run stops the test here,
    // before its output is read.
    ASSERT_EQ(0, codec_test::run("/usr/bin/python3 " + script + " angles 10000", &out));
    std::istringstream in(out);
    int32_t dx, dy, want, n = 0, worst = 0;
    while (in >> dx >> dy >> want) {
        const int32_t got = stageGetAngle(dx, dy);
        // Angles wrap, so the difference is taken modulo 256 and then folded to the shorter way
        // round: 255 against 0 gives 255, which becomes 1.
        int32_t d = (got - want) & 0xFF;
        if (d > 128) d = 256 - d;
        if (d > worst) worst = d;
        EXPECT_LE(d, 1) << dx << ", " << dy << ": " << got << " against " << want;
        n++;
    }
    // Without a lower bound, empty or truncated output would skip the loop and the test would pass
    // having compared nothing.
    EXPECT_GE(n, 9990);
    EXPECT_LE(worst, 1);
}

// ---- wanderers --------------------------------------------------------------

TEST_F(StageTiles, AWandererTurnsAfterFortyOneLessItsPhaseThenEveryThirtyTwoToFortySeven) {
    // Jitter draws of 0 give -7, of 15 give +8: the gaps after the first turn.
    struct Case {
        // The phase given to the wanderer on creation. It shortens only the first wait: 41, 36 and
        // 38 frames for phases 0, 5 and 3.
        int32_t start;
        int32_t jitter;
        // Frames between later turns, which is 47 less the draw: 47 - 15 = 32 and 47 - 7 = 40.
        int32_t gap;
    } cases[] = {{0, 0, 47}, {5, 15, 32}, {3, 7, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        install({tileOf(1, 200, 200)});
        gRandoms = {c.jitter};
        gDraws = 0;
        Task* t = WSTAG460_createWandererTask(1, 0, c.start);
        t = frame(t);  // the first frame: one draw for the angle
        ASSERT_EQ(1u, gDraws);
        std::vector<int32_t> turns;
        // The first turn comes by frame 41 and two gaps take at most 94 more, so 137 frames are
        // enough to see three turns.
        for (int32_t f = 1; f <= 41 + 2 * 48 && t; f++) {
            const size_t before = gDraws;
            t = frame(t);
            // After the first frame a wanderer this close to home draws only when it turns, so a
            // moved counter marks the turn without reading its timer.
            if (gDraws != before) turns.push_back(f);
        }
        ASSERT_GE(turns.size(), 3u);
        EXPECT_EQ(41 - c.start, turns[0]);
        EXPECT_EQ(c.gap, turns[1] - turns[0]);
        EXPECT_EQ(c.gap, turns[2] - turns[1]);
        destroyTask(t);
    }
}

// The distance is the sum of both axes, not the straight line: (-20, 11) counts as 31 and heads
// home though it is only about 23 pixels away, while (-15, -15) counts as 30 and turns at random.
TEST_F(StageTiles, AWandererThirtyOnePixelsFromHomeHeadsHomeAndAtThirtyTurnsAtRandom) {
    struct Case {
        int32_t dx, dy;
        int32_t angle;  // after the turn
    } cases[] = {
        {31, 0, 3072},               // home to the left: moving -x
        {0, -31, 0},                 // home below: moving +y
        {-20, 11, (((stageGetAngle(20, -11) - 64) * 16) & 0xFFF)},
        {30, 0, (9 * 16) & 0xFF0},   // near enough: the drawn angle
        {-15, -15, (9 * 16) & 0xFF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dy));
        install({tileOf(1, 100, 100)});
        // A draw of 9 becomes (9 x 16) & 0xFF0 = 144, an angle none of the homeward cases gives,
        // so the two branches can't be confused.
        gRandoms = {9};
        Task* t = frame(WSTAG460_createWandererTask(1, 0, 0));
        StageWanderBody* w = &reinterpret_cast<StageWanderer*>(t)->body;
        // Standing still, the wanderer keeps the place set below, and the angle depends on that
        // place alone.
        w->speed = 0;
        // Positions here are in 1/256 pixel, while posX and posY hold whole pixels. Both are set
        // so that they agree whichever the turn reads.
        w->x = (100 + c.dx) * 256;
        w->y = (100 + c.dy) * 256;
        w->posX = (int16_t)(100 + c.dx);
        w->posY = (int16_t)(100 + c.dy);
        // Filling the timer up to its period makes the very next frame a turn.
        w->timer = w->period;
        t = frame(t);
        EXPECT_EQ(c.angle, w->angle);
        destroyTask(t);
    }
}

// The first frame only sets the wanderer up; movement begins with the second. That is why 17
// frames in all give exactly 16 steps.
TEST_F(StageTiles, AWandererMovesBySineAndCosineOfItsAngleAndShowsItsPulse) {
    install({tileOf(4, 64, 32)});
    gRandoms = {64};  // (64 x 16) & 0xFF0 = 1024: moving +x
    Task* t = frame(WSTAG460_createWandererTask(4, 1, 0));
    StageWanderBody* w = &reinterpret_cast<StageWanderer*>(t)->body;
    EXPECT_EQ(1024, w->angle);
    EXPECT_EQ(80, w->speed);
    EXPECT_EQ(64, w->homeX);
    for (int i = 0; i < 16; i++) t = frame(t);
    // 16 frames of 80/256 pixel: 1280 / 256 = 5 pixels.
    EXPECT_EQ(64 * 256 + 16 * 80, w->x);
    // The tile record gets the whole pixels: 64 + 5 = 69. At angle 1024 the y step is zero, so y
    // stays at 32.
    EXPECT_EQ(69, obj(4).x);
    EXPECT_EQ(32, obj(4).y);
    EXPECT_EQ(1, obj(4).visible);
    EXPECT_EQ(4, obj(4).clutRow);  // G: 0 1 2 3 4 ..., 4 ticks each, on its 17th tick
    destroyTask(t);
}

// The times are counted from sub-command 844. The loop notes the first frame on which each change
// shows, and the checks after it compare them all at once.
TEST_F(StageTiles, Group460FadesItsTileAfter20ItsPairAfter150AndSlowsItsWanderersAfter60) {
    std::vector<StageTile> records;
    for (int id = 1; id <= 10; id++) records.push_back(tileOf(id, 100 + 10 * id, 100));
    install(records);
    gRandoms = {3};
    Task* group = frame(WSTAG460_createCommand830(830));
    ASSERT_NE(nullptr, group);
    // The group must be found under its function number, since that is how commands reach it.
    EXPECT_EQ(group, TASK_REGISTRY.funcs.find(830, -1, -1));
    group = frames(group, 10);
    EXPECT_EQ(60, obj(10).frame);
    EXPECT_EQ(62, obj(8).frame);
    EXPECT_EQ(63, obj(9).frame);
    // The task is the first member of its structure, so a child pointer can be viewed as the
    // wanderer that contains it.
    StageWanderer* wanderer = reinterpret_cast<StageWanderer*>(group->children[2]);
    StageWanderBody* w = &wanderer->body;
    WSTAG460_handleCommand830(group, 843, 0);  // 526's sub-command: nothing
    group = frame(group);
    // Mode 1 is the normal wandering state; finding it unchanged shows that 843 didn't start the
    // slowdown.
    EXPECT_EQ(1, w->mode);
    WSTAG460_handleCommand830(group, 844, 0);
    int32_t soloFade = -1, duoFade = -1, slowFrom = -1, crawl = -1;
    for (int32_t f = 0; f < 300 && group; f++) {
        // Speed is sampled before the frame, so a drop is credited to the frame that causes it.
        const int16_t speed = w->speed;
        group = frame(group);
        // The counter starts at 0, so a value of 20 means that 20 whole frames passed after the
        // command and the change came on the 21st.
        if (soloFade < 0 && obj(10).frame == 61) soloFade = f;
        if (duoFade < 0 && obj(8).frame == 64) duoFade = f;
        if (slowFrom < 0 && w->speed < speed) slowFrom = f;
        // Slowing runs from frame 60 to frame 79, and the wanderer starts leaving only when its
        // speed is down to 16.
        if (crawl < 0 && wanderer->head.state == TASK_LEAVING) {
            crawl = f;
            EXPECT_EQ(16, w->speed);
        }
    }
    EXPECT_EQ(20, soloFade);
    EXPECT_EQ(150, duoFade);
    EXPECT_EQ(60, slowFrom);
    EXPECT_EQ(79, crawl);
    // All faded out: every object hidden.
    for (int id = 1; id <= 10; id++) EXPECT_EQ(0, obj(id).visible) << id;
    destroyTask(group);
}

TEST_F(StageTiles, GlowingDuoHidesTheFirstAtItsEndAndTheSecondOnTheNextFrame) {
    install({tileOf(19, 0, 0), tileOf(20, 0, 0)});
    Task* t = frame(WSTAG526_createTileDuoTask());
    t = frame(t);
    EXPECT_EQ(37, obj(19).frame);
    EXPECT_EQ(91, obj(20).frame);
    WSTAG526_fadeOutTileDuo(t, 0, 0);
    // A null duo must be accepted and ignored, and must not disturb the one just told to fade.
    WSTAG526_fadeOutTileDuo(nullptr, 0, 0);
    StageTileDuo* d = reinterpret_cast<StageTileDuo*>(t);
    EXPECT_EQ(90, d->wait);
    // The wait of 90 runs down at one per frame, and only when it is used up does the task change
    // to its leaving state.
    t = frames(t, 90);
    EXPECT_EQ(TASK_LEAVING, t->state);
    // Five fade records of 4 ticks; the end comes on the 20th fade frame
    // (the record reached by the last step).
    int32_t f = 0;
    // The limit of 100 keeps a duo that never finishes from hanging the test; it would then fail
    // on the count of 20.
    while (t->state == TASK_LEAVING && f < 100) {
        t = frame(t);
        f++;
    }
    EXPECT_EQ(20, f);
    EXPECT_EQ(0, d->mode);
    EXPECT_EQ(0, obj(19).visible);
    // The second object's table ends in the same frame here (equal lengths).
    EXPECT_EQ(0, obj(20).visible);
    // One more frame checks that the finished duo leaves its tiles hidden and doesn't begin its
    // loop again.
    t = frame(t);
    EXPECT_EQ(0, obj(19).visible);
    destroyTask(t);
}

// ---- tile effects -------------------------------------------------------------

TEST_F(StageTiles, TileEffect925PlacesItsLayersPlaysAtOnceAndEndsOnItsLongestLayer) {
    // A fourth tile of id 1 is left alone.
    install({tileOf(5, 0, 0), tileOf(1, 0, 0), tileOf(2, 0, 0), tileOf(3, 0, 0), tileOf(1, 7, 7)});
    Task* t = WSTAG925_createCommand855(855);
    ASSERT_NE(nullptr, t);
    t = frame(t);  // resets, substate 1
    // The setup frame must stay silent: the sound belongs to the frame on which the layers first
    // show.
    EXPECT_TRUE(gTileSounds.empty());
    t = frame(t);
    EXPECT_EQ("0xCC0001", joined(gTileSounds));
    // Table entries 1 to 3 carry ids 1 to 3, since the id 5 record comes first. They get fixed
    // places, whatever places they were installed with.
    EXPECT_EQ(336, table[1].x);
    EXPECT_EQ(274, table[1].y);
    EXPECT_EQ(227, table[2].y);
    EXPECT_EQ(227, table[3].y);
    EXPECT_EQ(304, table[3].sortY);
    // Still at its own place, so only the first record of id 1 was taken as a layer.
    EXPECT_EQ(7, table[4].x);
    EXPECT_EQ(70, table[1].frame);
    EXPECT_EQ(0, table[2].visible);  // 300: hidden, not finished
    // Starts at 2 because two frames have already run, which keeps n equal to the number of frames
    // since creation.
    int32_t n = 2;
    while (t && n < 400) {
        t = frame(t);
        n++;
        if (n == 18) {
            EXPECT_EQ(0, table[1].visible);  // layer 0 ended after 16 ticks
            EXPECT_EQ(1, table[2].visible);
        }
    }
    // Layer 1 ends on its 210th tick, stepped from the second frame; the
    // runner removes the ended task on the frame after.
    EXPECT_EQ(212, n);
    // Removal must also take the task out of the registry, or a later command could be sent to a
    // task that is gone.
    EXPECT_EQ(nullptr, TASK_REGISTRY.funcs.find(855, -1, -1));
    for (int i = 1; i <= 3; i++) EXPECT_EQ(0, table[i].visible);
}

TEST_F(StageTiles, TileEffectsStartAtTheirPlacesWithTheirSoundsAndIgnoreOtherArguments) {
    struct Case {
        const char* what;
        Task* (*create)(int32_t);
        void (*handle)(Task*, int32_t, int32_t);
        // Sub-command that picks the place. A value the stage doesn't know must leave the tiles
        // where they were installed, at 0.
        int32_t sub;
        int32_t x, y, layer1Y, sortY0;
        const char* sounds;
    } cases[] = {
        {"225 place 0", WSTAG225_createCommand815, WSTAG225_handleCommand815, 838, 336, 274, 227, 304, "0xCC0001"},
        {"225 place 1", WSTAG225_createCommand815, WSTAG225_handleCommand815, 839, 112, 274, 227, 304, "0xCC0001"},
        {"225 other", WSTAG225_createCommand815, WSTAG225_handleCommand815, 840, 0, 0, 0, 0, ""},
        {"212 place 0", WSTAG212_createCommand810, WSTAG212_handleCommand810, 815, 217, 292, 292, 291, "0x10C0000"},
        {"212 place 1", WSTAG212_createCommand810, WSTAG212_handleCommand810, 826, 257, 272, 272, 271, "0x10C0001"},
        {"212 place 2", WSTAG212_createCommand810, WSTAG212_handleCommand810, 827, 297, 252, 252, 251, "0x10C0002"},
        {"212 other", WSTAG212_createCommand810, WSTAG212_handleCommand810, 838, 0, 0, 0, 0, ""},
        {"750", WSTAG750_createTileEffect, WSTAG750_handleCommand846, 821, 320, 186, 139, 216, "0x1000000"},
        {"750 other", WSTAG750_createTileEffect, WSTAG750_handleCommand846, 815, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        install({tileOf(1, 0, 0), tileOf(2, 0, 0), tileOf(3, 0, 0)});
        gTileSounds.clear();
        // Three frames pass before the command, so a single logged sound shows that the effect
        // waited for it. All stages are created with the same number because the handler is called
        // directly, not through the registry.
        Task* t = frames(c.create(810), 3);
        c.handle(t, c.sub, 0);
        t = frames(t, 2);
        EXPECT_EQ(c.sounds, joined(gTileSounds));
        EXPECT_EQ(c.x, table[0].x);
        EXPECT_EQ(c.y, table[0].y);
        EXPECT_EQ(c.layer1Y, table[1].y);
        EXPECT_EQ(c.sortY0, table[0].sortY);
        destroyTask(t);
    }
}

// Layers are matched to records by table position within the id set, not by id, and the task goes
// back to idle after a run instead of ending.
TEST_F(StageTiles, TileEffect750TakesItsTilesInTableOrderAndReplaysFromTheStartWhenIdle) {
    // Ids 1, 3, 2 in this order: the id-3 tile plays layer 1.
    install({tileOf(1, 0, 0), tileOf(3, 0, 0), tileOf(2, 0, 0)});
    Task* t = frame(WSTAG750_createTileEffect(846));
    WSTAG750_handleCommand846(t, 821, 0);
    t = frames(t, 18);  // 17 ticks into the run
    EXPECT_EQ(72, obj(3).frame);
    EXPECT_EQ(1, obj(3).visible);
    // The id 2 tile holds the last layer, which is still waiting at this point and so stays
    // hidden.
    EXPECT_EQ(0, obj(2).visible);
    int32_t n = 0;
    // Substate 1 means a run is in progress; 0 means the task waits for a command.
    while (t->substate == 1 && n < 400) {
        t = frame(t);
        n++;
    }
    EXPECT_EQ(0, t->substate);  // idle again
    EXPECT_NE(nullptr, t);
    for (int id = 1; id <= 3; id++) EXPECT_EQ(0, obj(id).visible);
    // A deliberately wrong place: finding 320 again below proves that each start writes the places
    // anew.
    obj(1).x = 5;
    gTileSounds.clear();
    WSTAG750_handleCommand846(t, 821, 0);
    t = frame(t);
    EXPECT_EQ(320, obj(1).x);
    EXPECT_EQ(70, obj(1).frame);
    EXPECT_EQ("0x1000000", joined(gTileSounds));
    destroyTask(t);
}

TEST_F(StageTiles, TileEffect226IgnoresAnUnknownPlaceOrANullTask) {
    install({tileOf(1, 0, 0), tileOf(2, 0, 0), tileOf(3, 0, 0)});
    StageTileEffect* e = reinterpret_cast<StageTileEffect*>(frame(WSTAG226_createTileEffectTask()));
    // Place 2 isn't known to this stage, so the effect must stay idle.
    WSTAG226_startTileEffect(e, 2);
    WSTAG226_startTileEffect(nullptr, 0);
    EXPECT_EQ(0, e->task.substate);
    WSTAG226_startTileEffect(e, 1);
    frame(&e->task);
    EXPECT_EQ(112, obj(1).x);
    // This stage's effect places its tiles without a cue, unlike those of 225, 212 and 750.
    EXPECT_TRUE(gTileSounds.empty());
    destroyTask(&e->task);
}

// ---- animators -------------------------------------------------------------------

TEST_F(StageTiles, TheSwitchOf545StartsItsTileAtPlaysElevenToTwentyThreeAndHolds) {
    std::vector<StageTile> records;
    for (int id = 1; id <= 7; id++) records.push_back(tileOf(id, 0, 0));
    install(records);
    Task* s = frame(WSTAG545_createCommand848(848));
    ASSERT_NE(nullptr, s->children[0]);
    s = frame(s);
    // The places come from the switch itself; the records were installed at 0, 0.
    EXPECT_EQ(648, obj(3).x);
    EXPECT_EQ(471, obj(3).y);
    EXPECT_EQ(564, obj(7).x);
    EXPECT_EQ(0, obj(3).visible);
    WSTAG545_handleCommand848(s, 864, 0);
    // The cue sounds inside the command handler, before the next frame runs.
    EXPECT_EQ("0x8004474A", joined(gTileSounds));
    std::vector<int32_t> shown;
    for (int i = 0; i < 220; i++) {
        s = frame(s);
        // Repeats are folded, so the list holds the order of frames and not their length. Hidden
        // frames are left out, since a hidden tile may still carry a stale number.
        if (obj(3).visible && (shown.empty() || shown.back() != obj(3).frame)) shown.push_back(obj(3).frame);
    }
    const std::vector<int32_t> want = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
    EXPECT_EQ(want, shown);
    EXPECT_EQ(23, obj(3).frame);
    EXPECT_EQ(1, obj(3).visible);
    destroyTask(s);
}

TEST_F(StageTiles, TheSwitchOf545RestartsItsRunOnEverySubCommand) {
    // Only one of the switch's tiles is installed, so the run must also cope with the others being
    // absent.
    install({tileOf(2, 0, 0)});
    Task* s = frame(WSTAG545_createCommand848(848));
    WSTAG545_handleCommand848(s, 861, 0);
    s = frames(s, 10);
    EXPECT_EQ(2, obj(2).frame);
    // Ten frames in, the tile shows frame 2; the same command again must bring it back to frame 0
    // rather than let the run go on.
    WSTAG545_handleCommand848(s, 861, 0);
    s = frame(s);
    EXPECT_EQ(0, obj(2).frame);
    s = frames(s, 40);
    EXPECT_EQ(8, obj(2).frame);  // rests on its done frame
    EXPECT_EQ(2, s->substate);
    WSTAG545_handleCommand848(s, 863, 0);
    s = frame(s);
    EXPECT_EQ(10, obj(2).frame);
    WSTAG545_handleCommand848(s, 999, 0);  // unknown: sounds, restarts the loop
    s = frame(s);
    // Each of the four commands gives 0x8004474A. The second cue, 0x4C0001, follows only after 863
    // and after the unknown 999, which share the looping end.
    EXPECT_EQ("0x8004474A 0x8004474A 0x8004474A 0x4C0001 0x8004474A 0x4C0001", joined(gTileSounds));
    destroyTask(s);
}

TEST_F(StageTiles, TheTileGroupOf790SinksLightsAndChangesOver) {
    std::vector<StageTile> records;
    for (int id = 2; id <= 9; id++) records.push_back(tileOf(id, 0, 100));
    install(records);
    // Created with 999 on purpose: the group must register as 809 whatever number it is given.
    Task* g = frame(WSTAG790_createCommand809(999));
    EXPECT_EQ(g, TASK_REGISTRY.funcs.find(809, -1, -1));
    g = frames(g, 3);
    EXPECT_EQ(100, obj(2).y);  // idle until 812
    WSTAG790_handleCommand809(g, 812, 0);
    // The steps run in sequence: the first sinks the tiles from 100 to 104, and the next takes 15
    // frames to bring ids 3 and 7 to 112 while id 4 stays at 104.
    g = frames(g, 8);
    EXPECT_EQ(104, obj(2).y);
    EXPECT_EQ(104, obj(7).y);
    EXPECT_EQ(2, g->step);
    g = frames(g, 14);
    EXPECT_EQ(2, g->step);
    g = frame(g);
    EXPECT_EQ(112, obj(3).y);
    EXPECT_EQ(112, obj(7).y);
    EXPECT_EQ(104, obj(4).y);
    EXPECT_EQ(3, g->step);
    EXPECT_EQ(1, obj(5).visible);
    EXPECT_EQ("0x8100383C 0x1000002", joined(gTileSounds));
    // No stage animation runs in this test, so the row is set by hand. The group waits for row 15
    // before it hides this tile and shows the next pair.
    obj(5).clutRow = 15;  // the stage's tile animation lights it
    g = frame(g);
    EXPECT_EQ(0, obj(5).visible);
    EXPECT_EQ(1, obj(6).visible);
    EXPECT_EQ(1, obj(8).visible);
    // The same handover once more: row 15 on id 8 lets id 9 take its place and ends the sequence
    // at step 5.
    obj(8).clutRow = 15;
    g = frame(g);
    EXPECT_EQ(0, obj(8).visible);
    EXPECT_EQ(1, obj(9).visible);
    EXPECT_EQ(5, g->step);
    destroyTask(g);
    // Without all eight objects nothing is written.
    records.pop_back();
    install(records);
    // The saved list still has y = 100, because install() worked on a copy. With id 9 dropped
    // there are seven objects, and the group must refuse to move even those it has.
    g = frame(WSTAG790_createCommand809(809));
    WSTAG790_handleCommand809(g, 812, 0);
    g = frames(g, 30);
    EXPECT_EQ(100, obj(2).y);
    destroyTask(g);
}

// Frames 5 to 9 last four frames each, so frame i shows 5 + (i - 1) / 4: the 4th still shows 5,
// the 5th shows 6, and the 17th to 20th show 9.
TEST_F(StageTiles, TheFrameTaskOf790CountsFiveToNineAndSoundsOnItsTwentiethFrame) {
    install({tileOf(1, 0, 0), tileOf(1, 0, 0)});
    Task* t = frame(WSTAG790_createCommand808(808));
    WSTAG790_handleCommand808(t, 814, 0);
    std::vector<int32_t> frames_;
    for (int i = 1; i <= 20; i++) {
        t = frame(t);
        frames_.push_back(table[0].frame);
        // Checked on every pass, so a cue that comes too early fails on its own frame.
        EXPECT_EQ(i == 20 ? "0x8100303C" : "", joined(gTileSounds)) << i;
    }
    EXPECT_EQ(9, frames_[16]);
    EXPECT_EQ(9, frames_[18]);
    EXPECT_EQ(5, frames_[3]);
    EXPECT_EQ(6, frames_[4]);
    EXPECT_EQ(0, table[1].frame);  // the first record only
    destroyTask(t);
}

TEST_F(StageTiles, The926PlatformSinksOnePixelAFrameWhateverTheFrameTime) {
    install({tileOf(1, 0, 300)});
    // A bare actor marked as the player is enough for the platform to find and carry; no actor
    // code runs.
    Actor* player = reinterpret_cast<Actor*>(createTaskWithId(nullptr, sizeof(Actor), 0, TASK_ID_ACTOR));
    player->task.key2 = ACTOR_PLAYER;
    player->pos = Vec2{0, 500 << 8};
    // A move scaled by the frame time would go 4 pixels per frame and take far fewer than 150
    // frames.
    GFX.frameTime = 4;
    Task* t = frame(WSTAG926_createCommand854(854));
    // The first frame lifts the tile from 300 to 299. The way down then ends at 299 + 150 = 449.
    EXPECT_EQ(299, obj(1).y);
    int32_t n = 0;
    while (t && n < 500) {
        t = frame(t);
        n++;
    }
    // 150 frames down, then the frame that removes the ended task.
    EXPECT_EQ(151, n);
    EXPECT_EQ(449, obj(1).y);
    // The player is carried only on the way down: 500 + 150 = 650 pixels, held in 1/256 pixel.
    EXPECT_EQ(650 << 8, player->pos.y);
    destroyTask(&player->task);
}

// Unlike the loops, this task plays once and removes itself; both tiles must be hidden by then.
TEST_F(StageTiles, The800TileOnceEndsWhenTheLaterRunEnds) {
    install({tileOf(3, 0, 0), tileOf(4, 0, 0)});
    Task* t = frame(WSTAG800_createCommand839(839));
    int32_t n = 0;
    while (t && n < 500) {
        t = frame(t);
        n++;
        if (n == 1) {
            EXPECT_EQ(52, obj(3).frame);
            EXPECT_EQ(51, obj(4).frame);
        }
    }
    // 18 rows of 6 ticks on both tables: the end on the 108th frame, the
    // task removed on the next.
    EXPECT_EQ(109, n);
    EXPECT_EQ(0, obj(3).visible);
    EXPECT_EQ(0, obj(4).visible);
}

TEST_F(StageTiles, TheSoundTileHoldsItsVoiceUntilItsRunEndsAndASecondStartLeavesTheFirst) {
    install({tileOf(1, 0, 0)});
    Task* t = frames(WSTAG306_createSoundTile(851), 2);
    EXPECT_EQ(5, obj(1).frame);
    WSTAG306_handleCommand851(t, 821, 0);
    t = frames(t, 8);
    // A second start after 8 frames takes voice 2 and begins the wait anew: the tile reaches frame
    // 10 on the 20th frame after it.
    WSTAG306_handleCommand851(t, 821, 0);
    t = frames(t, 19);
    EXPECT_EQ(9, obj(1).frame);
    EXPECT_TRUE(gKeyOffs.empty());
    t = frame(t);
    EXPECT_EQ(10, obj(1).frame);
    EXPECT_EQ("0xA0042FCB 0xA0042FCB", joined(gTileSounds));
    // Only the voice of the latest start is released; voice 1 gets no key-off at all.
    EXPECT_EQ("0xA0042FCB/2", joined(gKeyOffs));
    destroyTask(t);
}

// Ids 1 and 3 change places on 858. Every record of an id is switched, not just the first, as both
// id 1 records show, and 857 changes nothing.
TEST_F(StageTiles, TheObjectSwitchSwapsItsPairsOn858) {
    install({tileOf(1, 0, 0), tileOf(3, 0, 0), tileOf(2, 0, 0), tileOf(4, 0, 0), tileOf(1, 0, 0)});
    Task* t = frames(WSTAG325_createCommand833(833), 2);
    EXPECT_EQ(1, table[0].visible);
    EXPECT_EQ(1, table[4].visible);
    EXPECT_EQ(0, table[1].visible);
    WSTAG325_handleCommand833(t, 857, 0);
    t = frame(t);
    EXPECT_EQ(1, table[0].visible);
    WSTAG325_handleCommand833(t, 858, 0);
    t = frame(t);
    EXPECT_EQ(0, table[0].visible);
    EXPECT_EQ(0, table[4].visible);
    EXPECT_EQ(1, table[1].visible);
    EXPECT_EQ(1, table[3].visible);
    destroyTask(t);
}

TEST_F(StageTiles, TheRunsOf545455And820PlayTheirTablesAndTheMissingObjectIsNeverWritten) {
    install({tileOf(1, 0, 0)});
    Task* t = frames(WSTAG545_createTileTask(847), 2);
    EXPECT_EQ(24, obj(1).frame);
    EXPECT_EQ(9, obj(1).clutRow);
    WSTAG545_handleCommand847(t, 858, 0);
    std::vector<int32_t> rows;
    // The first pass runs whatever the state is, so that the command can take effect; after that
    // the loop lasts as long as the task is leaving.
    for (int i = 0; i < 200 && (i == 0 || t->state == TASK_LEAVING); i++) {
        t = frame(t);
        if (rows.empty() || rows.back() != obj(1).clutRow) rows.push_back(obj(1).clutRow);
    }
    // The row fades from 9 down to 0 and comes back to 9. Since repeats are folded, the number of
    // frames per row isn't checked here.
    EXPECT_EQ((std::vector<int32_t>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), rows);
    EXPECT_EQ("0x4C0002", joined(gTileSounds));
    destroyTask(t);

    gTileSounds.clear();
    t = WSTAG820_createCommand853(853);
    // The cue comes from the creation call itself, before a single frame has run.
    EXPECT_EQ("0x4001D", joined(gTileSounds));
    int32_t n = 0;
    while (t && n < 500) {
        t = frame(t);
        n++;
    }
    // One setup frame, a run of 24 + 120 + 24 = 168 ticks, and the frame that removes the ended
    // task make 170.
    EXPECT_EQ(1 + 24 + 120 + 24 + 1, n);
    EXPECT_EQ(0, obj(1).visible);

    gTileSounds.clear();
    t = frames(WSTAG455_createCommand828(828), 2);
    EXPECT_EQ("0x8004213E", joined(gTileSounds));
    EXPECT_EQ(11, obj(1).frame);

    // No record of the id: nothing written, nothing read.
    install({tileOf(9, 0, 0)});
    t = frames(WSTAG455_createCommand828(828), 3);
    StageTileTask* task = reinterpret_cast<StageTileTask*>(t);
    // A missing object is kept as a null pointer, and the run goes on without touching the table,
    // so the id 9 record stays hidden.
    EXPECT_EQ(nullptr, task->obj.tile);
    EXPECT_EQ(0, table[0].visible);
    destroyTask(t);
}

TEST_F(StageTiles, TheTileSetOf785PlaysItsOpeningRunOrStartsDone) {
    install({tileOf(1, 0, 0), tileOf(2, 0, 0), tileOf(3, 0, 0), tileOf(4, 0, 0)});
    Task* t = frames(WSTAG785_createCommand835(835), 2);
    EXPECT_EQ(1, obj(4).visible);
    EXPECT_EQ(0, obj(4).clutRow);
    t = frames(t, 56);
    EXPECT_EQ(0, obj(4).visible);  // the opening run is over
    EXPECT_EQ(1, obj(3).visible);
    EXPECT_EQ(0, obj(2).visible);
    destroyTask(t);
    install({tileOf(1, 0, 0), tileOf(2, 0, 0), tileOf(3, 0, 0), tileOf(4, 0, 0)});
    // Made directly instead of by a command: this set skips the opening run and goes straight to
    // the state that follows it, with ids 1 and 2 showing.
    StageTileSet* done = WSTAG785_createTileSet();
    t = frames(&done->task, 3);
    EXPECT_EQ(TASK_LEAVING, t->state);
    EXPECT_EQ(1, obj(2).visible);
    EXPECT_EQ(1, obj(1).visible);
    EXPECT_EQ(0, obj(4).visible);
    destroyTask(t);
}

TEST_F(StageTiles, ThePairedLoopOf780StartsWithTheStagesEffectSet) {
    install({tileOf(1, 0, 0), tileOf(2, 0, 0)});
    Task* set = frames(WSTAG780_createEffectSet(), 2);
    // The paired loop is a child of the effect set, so creating the set must be enough to start
    // it.
    ASSERT_NE(nullptr, set->children[6]);
    EXPECT_EQ(10, obj(1).frame);
    EXPECT_EQ(18, obj(2).frame);
    set = frames(set, 12);
    EXPECT_EQ(11, obj(1).frame);
    destroyTask(set);
}

}  // namespace

namespace {

// ---- sequenced groups ------------------------------------------------------------

TEST_F(StageTiles, TileCursorsPulseTwelveTimesThenFlashAndStartOver) {
    install({tileOf(3, 0, 0), tileOf(9, 0, 0), tileOf(1, 0, 0)});
    // Lamp 3: frame 68 on rows 0 1 2 1 for 10 ticks each, twelve times; then
    // frame 69 on rows 2 4 6 4 2 0 for 4 ticks each.
    struct Rec {
        int32_t frame, row, ticks;
    };
    std::vector<Rec> cycle;
    // Twelve pulses of 4 x 10 ticks and one flash of 6 x 4 make 480 + 24 = 504 ticks for a full
    // cycle.
    for (int p = 0; p < 12; p++)
        for (int row : {0, 1, 2, 1}) cycle.push_back({68, row, 10});
    for (int row : {2, 4, 6, 4, 2, 0}) cycle.push_back({69, row, 4});
    // Finds the record showing at a tick by taking off durations until the rest fits. Tick 481
    // passes the 480 pulse ticks with 1 left, so it shows frame 69 on row 2.
    auto at = [&](int32_t tick) {
        tick %= 504;
        for (const Rec& r : cycle) {
            if (tick < r.ticks) return r;
            tick -= r.ticks;
        }
        return cycle.back();
    };
    Task* t = frame(WSTAG480_createTileCursors());
    // 1100 frames cover two whole cycles and 92 ticks of a third, so the wrap is checked twice.
    for (int32_t f = 1; f <= 1100; f++) {
        t = frame(t);
        const Rec want = at(f);
        ASSERT_EQ(want.frame, table[0].frame) << f;
        ASSERT_EQ(want.row, table[0].clutRow) << f;
    }
    // No cursor uses id 9, so its record must stay as installed though it lies between two that
    // are driven.
    EXPECT_EQ(0, table[1].frame);
    EXPECT_EQ(64, table[2].frame);
    // A frame time of 7 counts as 4.
    StageTileCursors* c = reinterpret_cast<StageTileCursors*>(t);
    // Far enough from 0 that the step stays inside one record: 10 - 4 = 6, where an unlimited
    // frame time would leave 3.
    c->cursors[2].timer = 10;
    GFX.frameTime = 7;
    t = frame(t);
    EXPECT_EQ(6, c->cursors[2].timer);
    destroyTask(t);
    // Stage 481 carries the same lists.
    t = frames(WSTAG481_createTileCursors(), 2);
    EXPECT_EQ(64, table[2].frame);
    destroyTask(t);
}

TEST_F(StageTiles, TileSequencesWaitRunOnceWithTheirCueAndSettleIntoLoops) {
    // A fifth record of id 1 is left alone.
    install({tileOf(2, 0, 0), tileOf(1, 0, 0), tileOf(4, 0, 0), tileOf(3, 0, 0), tileOf(1, 0, 0)});
    Task* t = frame(WSTAG620_createCommand849(849));
    std::vector<int32_t> frames_;
    int32_t hiddenTicks = 0, soundAt = -1;
    for (int32_t f = 1; f <= 400; f++) {
        t = frame(t);
        // Counting stops for good at the first visible frame, so the hidden stretch after the run
        // isn't added to the wait.
        if (!table[3].visible && frames_.empty()) hiddenTicks++;
        if (table[3].visible && (frames_.empty() || frames_.back() != table[3].frame)) frames_.push_back(table[3].frame);
        // Notes which frame was on screen when the cue came, which ties the sound to frame 52 and
        // not to a tick count.
        if (soundAt < 0 && !gTileSounds.empty()) soundAt = table[3].frame;
    }
    // 108 ticks from the reset on the first frame: 107 more hidden frames.
    EXPECT_EQ(107, hiddenTicks);
    EXPECT_EQ((std::vector<int32_t>{50, 51, 52, 53, 54, 56, 57, 58, 59}), frames_);
    EXPECT_EQ("0x540001", joined(gTileSounds));
    EXPECT_EQ(52, soundAt);
    EXPECT_EQ(0, table[3].visible);
    StageTileSeqs8* s = reinterpret_cast<StageTileSeqs8*>(t);
    // Entries follow table order and hold the number of the sequence now playing. Entry 3 has run
    // its one-time sequence and is back at 0.
    EXPECT_EQ(3, s->entries[0].seq);
    EXPECT_EQ(3, s->entries[1].seq);
    EXPECT_EQ(0, s->entries[2].seq);
    EXPECT_EQ(0, s->entries[3].seq);
    EXPECT_EQ(&table[0], s->entries[0].tile);
    EXPECT_EQ(0, table[4].visible);
    destroyTask(t);
}

TEST_F(StageTiles, TheTileSixClosesInTwelveRecordsAndRestartsOnASecond857) {
    std::vector<StageTile> records;
    for (int id = 5; id <= 16; id++) records.push_back(tileOf(id, 0, 0));
    install(records);
    // The two commands drive separate halves of the same table, ids 5 to 10 and ids 11 to 16, so
    // each can run without disturbing the other.
    Task* six = frames(WSTAG310_createCommand831(831), 2);
    Task* sixW = frames(WSTAG310_createCommand832(832), 2);
    EXPECT_EQ(0, obj(5).visible);
    EXPECT_EQ(40, obj(7).frame);
    EXPECT_EQ(2, obj(8).frame);
    EXPECT_EQ(4, obj(10).frame);
    EXPECT_EQ(41, obj(13).frame);
    EXPECT_EQ(19, obj(16).frame);
    WSTAG310_handleCommand831(six, 857, 0);
    WSTAG310_handleCommand832(sixW, 857, 0);
    StageTileSix* s = reinterpret_cast<StageTileSix*>(six);
    six = frame(six);
    sixW = frame(sixW);
    EXPECT_EQ(39, obj(5).frame);
    EXPECT_EQ(99, obj(11).frame);
    EXPECT_EQ(0, obj(7).visible);
    six = frames(six, 20);
    // Sent 20 frames into the closing, it starts the run over. The 48 frames counted below are
    // therefore measured from here.
    WSTAG310_handleCommand831(six, 857, 0);  // restarts
    six = frame(six);
    EXPECT_EQ(39, obj(5).frame);
    int32_t n = 1;
    // Mode 3 is the closing run. Its twelve records last 48 frames, 4 each on average, and n
    // starts at 1 for the frame already taken.
    while (s->mode == 3 && n < 100) {
        six = frame(six);
        n++;
    }
    EXPECT_EQ(48, n);
    EXPECT_EQ(0, obj(5).visible);
    EXPECT_EQ(0, obj(5).frame);
    six = frame(six);
    for (int id = 5; id <= 10; id++) EXPECT_EQ(0, obj(id).visible) << id;
    // Once closed and hidden, the six must still obey the command and show its first frame again.
    WSTAG310_handleCommand831(six, 857, 0);  // hidden, it closes again
    six = frame(six);
    EXPECT_EQ(1, obj(5).visible);
    EXPECT_EQ(39, obj(5).frame);
    destroyTask(six);
    destroyTask(sixW);
}

TEST_F(StageTiles, DoorsRestClosedOpenOnCommandAndTheDoneVariantsRestOpenOrReplay) {
    struct Case {
        const char* what;
        Task* (*create)();
        // Doors use two objects with neighbouring ids: the first plays the run and the next
        // appears when the door is open.
        int32_t firstId;
        std::vector<int32_t> run;  // the first object's frames in turn
        int32_t second;
    };
    // Static, so that the lambda below can use it without a capture; a lambda with captures
    // wouldn't convert to the plain function pointer in the table.
    static Task* (*n5)(int32_t) = WSTAG810_createTilePairN5;
    const Case cases[] = {
        {"795 done rests open", WSTAG795_createTilePairDone, 1, {80}, 81},
        {"800 done rests open", WSTAG800_createTilePair16Done, 1, {80}, 81},
        {"810 done replays", [] { return WSTAG810_createTilePairNDone(3); }, 3,
         {71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84}, 70},
        {"810 opened", [] { Task* t = n5(842); return t; }, 5,
         {71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84}, 70},
        {"795 opened", [] { return WSTAG795_createTilePair(836); }, 1, {71, 72, 73, 74, 75, 76, 77, 78, 79, 80}, 81},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        install({tileOf(1, 0, 0), tileOf(2, 0, 0), tileOf(3, 0, 0), tileOf(4, 0, 0), tileOf(5, 0, 0), tileOf(6, 0, 0)});
        Task* t = frame(c.create());
        // A task still in its running state is a closed door waiting for its command. Otherwise
        // the door is already open or opening, and no command is sent.
        if (t->state == TASK_RUNNING) {
            t = frame(t);
            EXPECT_EQ(c.firstId == 1 ? 70 : 85, obj(c.firstId).frame);
            EXPECT_EQ(0, obj(c.firstId + 1).visible);
            // 858 isn't the opening command, so the door must stay closed until 859.
            WSTAG810_handleCommands842To844(t, 858, 0);
            EXPECT_EQ(TASK_RUNNING, t->state);
            WSTAG810_handleCommands842To844(t, 859, 0);
        }
        std::vector<int32_t> seen;
        for (int i = 0; i < 80; i++) {
            t = frame(t);
            if (seen.empty() || seen.back() != obj(c.firstId).frame) seen.push_back(obj(c.firstId).frame);
        }
        EXPECT_EQ(c.run, seen);
        EXPECT_EQ(1, obj(c.firstId + 1).visible);
        EXPECT_EQ(c.second, obj(c.firstId + 1).frame);
        destroyTask(t);
    }
}

TEST_F(StageTiles, TheTileQuadSoundsOnEveryStartAndRunsIntoItsLoops) {
    install({tileOf(1, 0, 0), tileOf(2, 0, 0), tileOf(3, 0, 0), tileOf(4, 0, 0)});
    Task* q = frames(WSTAG805_createTileQuad(840), 2);
    EXPECT_EQ(36, obj(1).frame);
    EXPECT_EQ(19, obj(4).frame);
    EXPECT_EQ(0, obj(2).visible);
    WSTAG805_handleCommand840(q, 859, 0);
    std::vector<int32_t> seen, rows2;
    for (int i = 0; i < 100; i++) {
        q = frame(q);
        // Sent in the middle of the run, it sounds again but doesn't restart the pictures: the
        // expected list holds frame 23 just once.
        if (i == 20) WSTAG805_handleCommand840(q, 859, 0);
        if (seen.empty() || seen.back() != obj(1).frame) seen.push_back(obj(1).frame);
        if (rows2.size() < 8 && (rows2.empty() || rows2.back() != obj(3).clutRow)) rows2.push_back(obj(3).clutRow);
    }
    std::vector<int32_t> want = {23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33};
    for (int i = 0; i < 2; i++) want.insert(want.end(), {34, 35});
    // Drops the rest of the endless loop before comparing. If too few frames were seen, it pads
    // with zeros and the comparison still fails.
    seen.resize(want.size());
    EXPECT_EQ(want, seen);
    EXPECT_EQ("0x340004 0x340004", joined(gTileSounds));
    EXPECT_EQ(0, obj(4).visible);
    EXPECT_EQ(22, obj(3).frame);
    // Q2 opens with 300 (row 0), then rows 0-5, then loops back to its second record.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5, 0, 1}), rows2);
    destroyTask(q);
}

}  // namespace

namespace {

// ---- moving bodies ------------------------------------------------------------------

std::vector<std::string> modelLines(const std::string& args) {
    std::string out;
    const std::string script = std::string(QZK_SOURCE_DIR) + "/tests/src/field/stage_tiles.py";
    // The helper returns a value, so it can't use a fatal assertion. A failure comes back as a
    // single line beginning with "error", which also can't match a real result.
    if (codec_test::run("/usr/bin/python3 " + script + " " + args, &out) != 0) return {"error: the model failed"};
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(StageTiles, FallersFollowTheModelBounceOnceAndEndPast580) {
    for (int32_t kind : {0, 1, 2, 6, 7, 9}) {
        SCOPED_TRACE(kind);
        const std::vector<std::string> want = modelLines("faller " + std::to_string(kind));
        ASSERT_FALSE(want.empty());
        // rfind with position 0 returns 0 only when the text starts with "error"; anything else
        // passes.
        ASSERT_NE(0u, want[0].rfind("error", 0)) << want[0];
        gTileSounds.clear();
        Task* t = frame(createFaller(816 + kind, kind));
        StageFaller* f = reinterpret_cast<StageFaller*>(t);
        std::vector<std::string> got;
        int32_t bounces = 0;
        while (t && got.size() < 1000) {
            const size_t sounds = gTileSounds.size();
            t = frame(t);
            // The only sound a faller makes is at its bounce, so a longer log counts as one
            // bounce.
            bounces += gTileSounds.size() != sounds;
            got.push_back(std::to_string(f->x) + " " + std::to_string(f->y) + " " +
                          std::to_string(gTileSounds.size() != sounds ? 1 : 0));
            // The ended faller is removed by the frame after, so that frame is run here. The loop
            // then stops without reading f once the task is gone.
            if (t && t->state == TASK_DESTROY) t = frame(t);
        }
        EXPECT_EQ(want, got);
        EXPECT_EQ(WSTAG415_updateFallerParams[kind].bounce ? 1 : 0, bounces);
    }
}

TEST_F(StageTiles, TheMoverFallsToFourThirtyOnItsFortySixthFrameAndSoundsOnHardLandings) {
    install({tileOf(1, 0, 0)});
    const std::vector<std::string> want = modelLines("mover");
    Task* t = frame(WSTAG415_createCommand811(811));
    WSTAG415_handleCommand811(t, 817, 0);
    std::vector<std::string> got;
    for (int i = 0; i < 120; i++) {
        const size_t sounds = gTileSounds.size();
        t = frame(t);
        got.push_back(std::to_string(obj(1).y) + " " + std::to_string(gTileSounds.size() != sounds ? 1 : 0));
    }
    EXPECT_EQ(want, got);
    // Index 45 is the 46th frame: the mover reaches 430 and lands hard enough to sound.
    EXPECT_EQ("430 1", got[45]);
    EXPECT_EQ(50, obj(1).frame);
    EXPECT_EQ(150, obj(1).x);
    destroyTask(t);
}

TEST_F(StageTiles, TheMoversRunsCueTheirSounds) {
    install({tileOf(1, 0, 0)});
    Task* t = frame(WSTAG415_createMover(811));
    // This creation call puts the mover at its landing height at once, so the runs can be tested
    // without the fall.
    EXPECT_EQ(430, obj(1).y);
    WSTAG415_handleCommand811(t, 818, 0);
    t = frames(t, 400);
    EXPECT_EQ(59, obj(1).frame);
    EXPECT_EQ("0x800442C1 0x80044648 0x340001", joined(gTileSounds));
    gTileSounds.clear();
    WSTAG415_handleCommand811(t, 820, 0);
    std::vector<int32_t> soundFrames;
    for (int f = 1; f <= 300; f++) {
        const size_t n = gTileSounds.size();
        t = frame(t);
        if (gTileSounds.size() != n) soundFrames.push_back(f);
    }
    EXPECT_EQ("0x340002 0x40012 0x40012 0x40012 0x40012", joined(gTileSounds));
    // Fatal, because the lines below index the list. The last three cues must lie 32 frames apart.
    ASSERT_EQ(5u, soundFrames.size());
    EXPECT_EQ(32, soundFrames[3] - soundFrames[2]);
    EXPECT_EQ(32, soundFrames[4] - soundFrames[3]);
    EXPECT_EQ(47, obj(1).frame);
    destroyTask(t);
}

TEST_F(StageTiles, RisersDropByPassesLiftsFallAboutNSquaredOverFourAndThePushLasts122Frames) {
    // Eleven risers of groups 1-7, the lifts 8, 10, 9, and one record too many.
    std::vector<StageTile> records;
    // Eleven records for seven groups: several tiles may share a group, and one command releases
    // them together.
    for (int id : {1, 1, 2, 3, 3, 4, 5, 6, 7, 7, 7}) records.push_back(tileOf(id, 0, 100));
    for (int id : {8, 10, 9}) records.push_back(tileOf(id, 0, 119));
    records.push_back(tileOf(1, 0, 50));
    install(records);
    Actor* player = reinterpret_cast<Actor*>(createTaskWithId(nullptr, sizeof(Actor), 0, TASK_ID_ACTOR));
    player->task.key2 = ACTOR_PLAYER;
    player->hasShadow = 1;
    Task* t = frame(WSTAG680_createCommand814(814));
    WSTAG680_handleCommand814(t, 829, 0);
    EXPECT_EQ("0xEC0001", joined(gTileSounds));
    std::vector<int32_t> shown;
    for (int f = 1; f <= 18; f++) {
        t = frame(t);
        shown.push_back(table[0].frame);
        // A riser moves in leaps: it plays frames 14 to 16 in place for 17 frames, then drops 72
        // pixels on the 18th and starts over.
        EXPECT_EQ(f < 18 ? 100 : 172, table[0].y) << f;
    }
    EXPECT_EQ((std::vector<int32_t>{14, 14, 14, 14, 14, 15, 15, 15, 15, 15, 15, 16, 16, 16, 16, 16, 16, 14}), shown);
    EXPECT_EQ(100, table[2].y);   // group 2 waits
    EXPECT_EQ(50, table[14].y);   // the twelfth riser record is left alone
    t = frames(t, 54);
    EXPECT_EQ(388, table[0].y);  // 100 + 4 x 72
    t = frames(t, 18);
    EXPECT_EQ(460, table[0].y);  // past 400: it stops there
    // The limit is tested only after a whole pass. At 388 the riser may still go on, and at 460 it
    // stays, even two passes later.
    t = frames(t, 36);
    EXPECT_EQ(460, table[0].y);
    // Lift slot 0 (id 8) against the model.
    WSTAG680_handleCommand814(t, 831, 0);
    const std::vector<std::string> want = modelLines("lift 119");
    std::vector<std::string> got;
    // Three frames more than the model has values: a lift that kept moving past the model's end
    // would add entries and fail.
    for (size_t i = 0; i < want.size() + 3; i++) {
        t = frame(t);
        if (got.empty() || got.back() != std::to_string(table[11].y)) got.push_back(std::to_string(table[11].y));
    }
    EXPECT_EQ(want, got);
    EXPECT_EQ(119, table[12].y);  // id 10 is slot 1, released by 835
    WSTAG680_handleCommand814(t, 835, 0);
    t = frames(t, 2);
    EXPECT_GT(table[12].y, 119);
    EXPECT_EQ(0, player->hasShadow);
    // The push: 122 frames; a second 891 does not restart it.
    player->pos.y = 0;
    WSTAG680_handleCommand814(t, 891, 0);
    int32_t frames_ = 0;
    StageRisers* r = reinterpret_cast<StageRisers*>(t);
    while (r->pushing && frames_ < 500) {
        t = frame(t);
        // The speed and the time left must not be reset by a repeated command while the push is
        // on.
        if (frames_ == 10) WSTAG680_handleCommand814(t, 891, 0);
        frames_++;
    }
    EXPECT_EQ(122, frames_);
    // The push speeds up by 64 a frame, so frame k adds 64 x k. Over 122 frames that is 64 x 7503
    // = 480192, or 1875.75 pixels.
    EXPECT_EQ(64 * 122 * 123 / 2, player->pos.y);
    WSTAG680_handleCommand814(t, 891, 0);
    t = frame(t);
    // A new push after the end goes on from the old speed, adds 64 x 123 and ends on the same
    // frame.
    EXPECT_EQ(64 * 122 * 123 / 2 + 64 * 123, player->pos.y);
    EXPECT_EQ(0, r->pushing);
    WSTAG680_handleCommand814(t, 836, 0);  // not a group: nothing
    EXPECT_EQ("0xEC0001 0xEC0001 0xEC0001", joined(gTileSounds));
    destroyTask(t);
    destroyTask(&player->task);
}

TEST_F(StageTiles, TheScrollerBrakesOver128FramesAndAStillOneNeitherSoundsNorMoves) {
    Task* t = frame(WSTAG415_createScroller(0));
    EXPECT_EQ(t, TASK_REGISTRY.funcs.find(812, -1, -1));
    StageScroller* s = reinterpret_cast<StageScroller*>(t);
    t = frames(t, 63);
    // Each frame moves x by 2048 and y by half as much the other way. After 64 frames x would be
    // 131072, which is 512 x 256, and that is where it wraps.
    EXPECT_EQ(63 * 2048, s->x);
    EXPECT_EQ(-63 * 1024, s->y);
    // 512 pixels of x wrap back, and y goes back down by half of it.
    t = frame(t);
    EXPECT_EQ(0, s->x);
    EXPECT_EQ(0, s->y);
    WSTAG415_handleCommand812(t, 821, 0);
    t = frame(t);
    EXPECT_EQ(2048, s->vx);
    WSTAG415_handleCommand812(t, 822, 0);
    int32_t n = 0;
    // Braking from 2048 to 0 in 128 frames takes 16 off the speed per frame on average.
    while (s->vx && n < 500) {
        t = frame(t);
        n++;
    }
    EXPECT_EQ(128, n);
    EXPECT_EQ("0x340003", joined(gTileSounds));
    destroyTask(t);
    gTileSounds.clear();
    // Created at rest. The brake command then has no speed to take away, so it must neither move
    // the scroller nor play the cue.
    t = frames(WSTAG415_createScroller(1), 2);
    s = reinterpret_cast<StageScroller*>(t);
    WSTAG415_handleCommand812(t, 822, 0);
    t = frames(t, 10);
    EXPECT_EQ(0, s->x);
    EXPECT_EQ(0, s->y);
    EXPECT_TRUE(gTileSounds.empty());
    destroyTask(t);
}

}  // namespace

namespace {

// ---- flyers, screens, marks and scenery --------------------------------------------

TEST_F(StageTiles, TheGateReleasesItsFirstFlockSwitchesItsLampsAndReleasesTheSecond) {
    // The draw picks the flyer's animation: 1 here, and 0 for the one that fills the slot later.
    gRandoms = {1};
    Task* g = frame(WSTAG780_createCommand800(800));
    StageFlyerGate* gate = reinterpret_cast<StageFlyerGate*>(g);
    ASSERT_NE(nullptr, g->children[0]);
    ASSERT_NE(nullptr, g->children[3]);
    EXPECT_EQ(nullptr, g->children[1]);
    StageFlyer* left = reinterpret_cast<StageFlyer*>(g->children[0]);
    EXPECT_EQ(1, left->anim);
    EXPECT_EQ(640 * 256, left->x);
    // It flies 5 pixels a frame to the left and is gone after 128 of them;
    // its slot is filled again on the next frame.
    std::vector<int32_t> frames_;
    int32_t n = 0;
    while (g->children[0] == &left->task && n < 300) {
        g = frame(g);
        n++;
        // The slot is compared first because the flyer is gone once the slot is empty, and its
        // fields must not be read after that.
        if (g->children[0] == &left->task && left->task.state == TASK_RUNNING &&
            (frames_.empty() || frames_.back() != left->frame))
            frames_.push_back(left->frame);
    }
    EXPECT_EQ(129, n);  // 128 flying after the gate's first frame, then the one that removes it
    EXPECT_EQ((std::vector<int32_t>{56, 57, 56, 57}), std::vector<int32_t>(frames_.begin(), frames_.begin() + 4));
    EXPECT_EQ(nullptr, g->children[0]);
    gRandoms = {0};
    g = frame(g);
    ASSERT_NE(nullptr, g->children[0]);
    EXPECT_EQ(0, reinterpret_cast<StageFlyer*>(g->children[0])->anim);
    EXPECT_EQ(2, gate->left);
    WSTAG780_handleCommand800(g, 800, 0);
    g = frame(g);
    EXPECT_EQ(1, gate->left);
    EXPECT_EQ(0, gate->spawnA);
    // One frame has already run since the command, so these 119 make 120 and the gate still waits;
    // the next one moves it on.
    g = frames(g, 119);
    EXPECT_EQ(1, g->substate);
    g = frame(g);  // 121 ticks
    EXPECT_EQ(2, g->substate);
    EXPECT_EQ(0, gate->left);
    EXPECT_EQ(2, gate->right);
    g = frames(g, 200);
    for (int i = 0; i < GATE_CHILDREN; i++) EXPECT_NE(nullptr, g->children[i]) << i;
    // Puts the gate back as it was at the start: the left lamp at 2 and the first flock released
    // again.
    WSTAG780_handleCommand800(g, 804, 0);
    g = frame(g);
    EXPECT_EQ(2, gate->left);
    EXPECT_EQ(1, gate->spawnA);
    destroyTask(g);
}

TEST_F(StageTiles, ByteAnimationsJumpAndAdvanceOnePairAFrameAtMost) {
    Task* t = frame(WSTAG780_createCommand801(801));
    StageByteAnims* s = reinterpret_cast<StageByteAnims*>(t);
    EXPECT_EQ(1, s->anims[0].anim);
    EXPECT_EQ(4, s->anims[1].anim);
    t = frame(t);
    EXPECT_EQ(32, s->anims[0].frame);  // the first pair shows only when a jump leads back
    EXPECT_EQ(70, s->anims[1].frame);
    WSTAG780_handleCommand801(t, 801, 0);
    EXPECT_TRUE(gTileSounds.empty());
    WSTAG780_handleCommand801(t, 802, 0);
    EXPECT_EQ("0xA40006", joined(gTileSounds));
    t = frame(t);
    EXPECT_EQ(2, s->anims[0].cur);
    EXPECT_EQ(13, s->anims[0].frame);
    // After its 30 pairs program 2 goes on at pair 19 (cell 26) for ever.
    std::vector<int32_t> indices;
    // Long enough for program 2 to reach its last pair and go round its loop; repeated indices are
    // folded so that each jump shows as two neighbours.
    for (int i = 0; i < 2000; i++) {
        t = frame(t);
        if (indices.empty() || indices.back() != s->anims[0].index) indices.push_back(s->anims[0].index);
    }
    EXPECT_EQ(29, *std::max_element(indices.begin(), indices.end()));
    const auto wrap = std::find(indices.begin(), indices.end(), 29);
    ASSERT_NE(indices.end(), wrap);
    // The entry after the wrap is read next, so the list must not end there.
    ASSERT_NE(indices.end(), wrap + 1);
    EXPECT_EQ(19, *(wrap + 1));
    // A frame time of 3 with one tick left: one pair only.
    StageByteAnim& a = s->anims[1];
    a.timer = 1;
    const int32_t index = a.index;
    GFX.frameTime = 3;
    t = frame(t);
    // The next pair is either the following one or, when the jump falls here, pair 19. The ticks
    // left over from the frame time don't carry it a second step.
    EXPECT_TRUE(a.index == index + 1 || a.index == 19) << index << " " << a.index;
    EXPECT_GT(a.timer, 0);
    destroyTask(t);
}

TEST_F(StageTiles, ScreensDrawTheirQuadsOnlyWithTheirTablesAndSkipABadCell) {
    Layer* layer = packetTestLayer(FIELD_LAYER_MAP);
    ASSERT_NE(nullptr, layer);
    std::vector<StageQuad> quads(SCREEN_QUADS);
    for (int i = 0; i < SCREEN_QUADS; i++) quads[i] = StageQuad{121, 76, 168, 53, 121, 123, 168, 100, 82};
    quads[1] = StageQuad{121, 77, 160, 58, 121, 116, 160, 97, 0};
    quads[2].kind = 1;
    quads[3].kind = 83;  // no such cell
    quads[4].kind = 5;   // an opaque fixed cell
    std::vector<StageQuadTexture> cells(SCREEN_CELLS);
    for (int i = 0; i < SCREEN_CELLS; i++) cells[i] = StageQuadTexture{384, 256, 0, 0, 456, 48, 368, 478};
    cells[70].u = 250;  // wraps: u + 20 is 14
    // A table of the wrong length is refused as a whole, and nothing is drawn from it below.
    EXPECT_EQ(-1, WSTAG780_installScreenTables(quads.data(), 39, cells.data(), SCREEN_CELLS));
    Task* t = frame(WSTAG780_createCommand801(801));
    // Finishes the packet frame, so the chain read next holds only what the coming frame draws.
    packetTestEndFrame(layer);
    t = frame(t);
    EXPECT_TRUE(packetChain(layer, 2).empty());
    ASSERT_EQ(0, WSTAG780_installScreenTables(quads.data(), SCREEN_QUADS, cells.data(), SCREEN_CELLS));
    packetTestEndFrame(layer);
    t = frame(t);
    const std::vector<Packet> chain = packetChain(layer, 2);
    // Every quad but the one with the unknown cell is drawn: one bad entry is skipped without
    // stopping the rest.
    EXPECT_EQ(39u, chain.size());
    // Code 0x2E is the semi-transparent textured quad and 0x2C the opaque one; together 36 + 3
    // make the 39 above.
    EXPECT_EQ(36u, packetsWithCode(chain, 0x2E).size());
    EXPECT_EQ(3u, packetsWithCode(chain, 0x2C).size());  // kinds 0, 1 and 5
    bool sawWrap = false;
    for (const Packet& p : chain) {
        const POLY_FT4* q = reinterpret_cast<const POLY_FT4*>(p.tag);
        EXPECT_EQ(GetTPage(0, 0, 384, 256), q->tpage);
        EXPECT_EQ(GetClut(368, 478), q->clut);
        if (q->u0 == 250) {
            sawWrap = true;
            EXPECT_EQ(14, q->u1);
        }
    }
    EXPECT_TRUE(sawWrap);
    // The tables are installed apart from any task, so destroying the task doesn't remove them,
    // and a later test would draw from them.
    WSTAG780_clearScreenTables();
    destroyTask(t);
    packetTestTearDown();
}

TEST_F(StageTiles, AMarkWithoutItsActorDrawsNothingAndStillLeavesAfterEightTicks) {
    Task* m = WSTAG785_createCommand807(807);
    // The last argument is the key of the actor to mark. No actor has key 77, so the mark keeps a
    // null pointer but still takes its kind from the command.
    WSTAG785_handleCommand807(m, 808, 77);
    StageActorMark* mark = reinterpret_cast<StageActorMark*>(m);
    EXPECT_EQ(2, mark->kind);
    EXPECT_EQ(nullptr, mark->actor);
    m = frames(m, 20);
    // Without an actor the mark still goes through its steps up to the one that waits for 810.
    EXPECT_EQ(3, m->substate);
    WSTAG785_handleCommand807(m, 810, 0);
    int32_t n = 0;
    while (m && n < 50) {
        m = frame(m);
        n++;
    }
    EXPECT_EQ(9, n);  // 8 ticks, then the frame that removes it
    Actor* a = reinterpret_cast<Actor*>(createTaskWithId(nullptr, sizeof(Actor), 0, TASK_ID_ACTOR));
    // The handler looks for the actor by this first key, so it must equal the 12 sent with the
    // command.
    a->task.key1 = 12;
    m = WSTAG785_createCommand807(807);
    WSTAG785_handleCommand807(m, 809, 12);
    EXPECT_EQ(a, reinterpret_cast<StageActorMark*>(m)->actor);
    EXPECT_EQ(3, reinterpret_cast<StageActorMark*>(m)->kind);
    destroyTask(m);
    destroyTask(&a->task);
}

TEST_F(StageTiles, FarSpritesMoveAtSevenEighthsAndTheBackdropAtAThird) {
    // The shift is (position - 704) / 8 for x and (position - 640) / 8 for y: -704 / 8 = -88 and
    // -640 / 8 = -80. Rounding down makes 703 give -1 and not 0.
    EXPECT_EQ(-88, stageFarSpriteShift(0, 0).x);
    EXPECT_EQ(-80, stageFarSpriteShift(0, 0).y);
    EXPECT_EQ(0, stageFarSpriteShift(704, 640).x);
    EXPECT_EQ(-1, stageFarSpriteShift(703, 640).x);  // rounds down
    // The backdrop's place is two thirds of the position with the fraction cut off: -385 gives
    // -256.67, which becomes -256, and 768 gives 512.
    EXPECT_EQ(0, stageBackdropPos(-1, -1).x);
    EXPECT_EQ(0, stageBackdropPos(-1, -1).y);
    EXPECT_EQ(-256, stageBackdropPos(-385, 0).x);  // toward zero
    EXPECT_EQ(512, stageBackdropPos(0, 768).y);
    int64_t sx = 0, sy = 0;
    for (const Vec2& v : STAGE_FAR_SPRITE_SPOTS) {
        sx += v.x;
        sy += v.y;
    }
    // The spots' sums, added up apart from the table.
    EXPECT_EQ(24504, sx);
    EXPECT_EQ(20196, sy);
}

}  // namespace
