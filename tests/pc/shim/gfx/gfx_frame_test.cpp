// The frame: packet buffers and their overflow guard, the order of one
// frame's work, the clearing environment and the 1/256-frame clock.
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/heap.h"
#include "kit_record.h"
#include "pc/battle_trace.h"
#include "pc/gfx_dump.h"
#include "pc/gfx_host.h"
#include "pc/libgs.h"
#include "pc/pad_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Whole frames are driven through GFX.funcs while the kit's recorder logs the host calls, and the
// logged lines are compared with what a frame should do. The Frame fixture zeroes the counters,
// allocates the packet buffers and starts the recorder; a test then makes layers, links packets or
// callbacks, calls drawFrame and reads the lines back through recorded(). A second kitRecordStart
// just before the frame under test discards the lines that the set-up produced. GFX, the matrices
// and the refresh setting are shared by the whole process, so TearDown has to put them back.
const RECT SCREEN = {0, 0, 320, 240};
int rootTask;  // any non-null pointer stands for a live root task

std::vector<std::string> recorded() {
    std::vector<std::string> lines;
    for (int i = 0; i < kitRecordCount(); i++) lines.push_back(kitRecordLine(i));
    return lines;
}

// rfind with position 0 matches at the start of the line and nowhere else, so "DrawOTag" counts
// draws of whatever size while "DrawOTag(1)" counts those with exactly that argument.
int countOf(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

void noteCallback(void* arg, Layer*, int32_t param) { kitRecord("callback %s %d", (const char*)arg, param); }

void noteVsync(void* arg) { kitRecord("vsync %s", (const char*)arg); }

// Links a one-word tile packet from the packet buffer at depth 0.
void linkTile(Layer* l) {
    // The packet is built in place at the write position, so setPrim must follow to move that
    // position past it; otherwise the next packet would be written over this one while the
    // ordering table still points at it.
    TILE* t = (TILE*)GFX.funcs.getPrim();
    setTile(t);
    setRGB0(t, 10, 20, 30);
    setXY0(t, 0, 0);
    setWH(t, 4, 4);
    addPrim(l->getOtEntry(l, 0), t);
    GFX.funcs.setPrim(t + 1);
}

class Frame : public ::testing::Test {
  protected:
    void SetUp() override {
        // The variable has to go before pcRefreshInit reads it, so that a value in the caller's
        // environment cannot change the step from the default 256.
        unsetenv("QZK_REFRESH");
        pcRefreshInit();
        GFX.frameCounter = GFX.timeCounter = GFX.frameTimeCounter = 0;
        GFX.vsyncFunc = nullptr;
        GFX.funcs.allocPrimBuffers(40960);
        kitRecordStart();
    }
    void TearDown() override {
        kitRecordStop();
        GFX.vsyncFunc = nullptr;
        GFX.funcs.reset();
        GFX.funcs.freePrimBuffers();
        HEAP.freeByTag(HEAP_TAG_MODE);
        unsetenv("QZK_REFRESH");
        pcRefreshInit();
        // A frame installs the battle trace from the environment once; the
        // next test may set it up differently.
        battleTraceReset();
    }
};

TEST_F(Frame, PacketBuffersAreAtLeastEightMebibytes) {
    // A request below the floor of 8 x 1024 x 1024 = 8388608 bytes is raised to it, a negative one
    // included, and a larger request is kept as it is.
    const std::pair<int32_t, int32_t> cases[] = {{40960, 8388608}, {16777216, 16777216}, {-5, 8388608}};
    for (const auto& c : cases) {
        GFX.funcs.allocPrimBuffers(c.first);
        EXPECT_EQ(GFX.primBufSize, c.second);
        EXPECT_EQ(GFX.prim, GFX.primBufs[0]);
        ASSERT_NE(GFX.primBufs[1], nullptr);
    }
    GFX.funcs.freePrimBuffers();
    EXPECT_EQ(GFX.prim, nullptr);
    EXPECT_NE(GFX.funcs.getPrim(), nullptr);  // between modes packets still have somewhere to go
}

TEST_F(Frame, OneFrameRunsItsStepsInOrder) {
    Layer* a = GFX.funcs.createLayer(&SCREEN, 2, 0x1000);
    a->allocCallbacks(a, 4);
    a->addSortedCallback(a, noteCallback, (void*)"a", 5, 1);
    linkTile(a);
    GFX.vsyncFunc = noteVsync;
    GFX.vsyncArg = (void*)"arg";
    const int32_t frame = pcBootPresented();
    kitRecordStart();
    GFX.funcs.drawFrame(&rootTask);
    // The callback runs before the scene begins, so packets it links still belong to this frame.
    // DrawOTag(1) reports the one tile linked above, and ClearOTagR(4) the layer's 1 << 2 ordering
    // table entries, emptied after the vsync hook.
    std::vector<std::string> want = {
        "DrawSync(0)",
        "callback a 1",
        "PutDrawEnv(0,0,320,240,0,0,0)",  // the clearing environment: the first layer's
        "PutDispEnv(0,0,0,0,0)",
        "PsyX_BeginScene",
        "PutDrawEnv(0,0,320,240,0,0,0)",
        "PutDispEnv(0,0,0,0,0)",
        "DrawOTag(1)",
        "PsyX_EndScene",
        "PsyX_WaitForTimestep(1)",
        "vsync arg",
        "ClearOTagR(4)",
    };
    EXPECT_EQ(recorded(), want);
    // The pad is polled under the number of frames presented so far, before this frame raises that
    // count.
    EXPECT_EQ(padFrameNumber, frame);
    EXPECT_EQ(pcBootPresented(), frame + 1);
    EXPECT_EQ(a->callbackCount, 1);  // callbacks and packets live for one frame
    EXPECT_EQ(GFX.prim, GFX.primBufs[0]);
    kitRecordStart();
    GFX.funcs.drawFrame(&rootTask);
    EXPECT_EQ(countOf(recorded(), "callback"), 0);
    // The layer outlives the frame and is drawn again, now with an empty table.
    EXPECT_EQ(countOf(recorded(), "DrawOTag(0)"), 1);
}

TEST_F(Frame, FrameWithoutRootCountsAndPollsButDrawsNothing) {
    GFX.funcs.createLayer(&SCREEN, 2, 0x1000);
    const int32_t frame = pcBootPresented();
    kitRecordStart();
    GFX.funcs.drawFrame(nullptr);
    std::vector<std::string> lines = recorded();
    EXPECT_EQ(padFrameNumber, frame);
    for (const char* absent : {"PsyX_BeginScene", "PsyX_EndScene", "DrawOTag", "PutDrawEnv"})
        EXPECT_EQ(countOf(lines, absent), 0) << absent;
    EXPECT_EQ(pcBootPresented(), frame + 1);

    // A missing packet buffer differs from a missing root: the presented count stays where it was,
    // yet both frames advance the clock, so the frame count ends at 2.
    GFX.funcs.freePrimBuffers();  // between modes: nothing presented, the clock still runs
    kitRecordStart();
    GFX.funcs.drawFrame(&rootTask);
    lines = recorded();
    EXPECT_EQ(countOf(lines, "optionsSystemFrame"), 0);
    EXPECT_EQ(countOf(lines, "PsyX_WaitForTimestep(1)"), 1);
    EXPECT_EQ(pcBootPresented(), frame + 1);
    EXPECT_EQ(GFX.funcs.getFrameCount(), 2);
}

TEST_F(Frame, TheFirstLayerWithABackgroundClearsTheFrame) {
    RECT inner = {8, 16, 64, 32};
    GFX.funcs.createLayer(&SCREEN, 2, 0x1000);
    Layer* b = GFX.funcs.createLayer(&inner, 2, 0x1001);
    Layer* c = GFX.funcs.createLayer(&SCREEN, 2, 0x1002);
    b->setBgColor(b, 0, 0, 40);
    c->setBgColor(c, 40, 0, 0);
    b->setOffset(b, 3, 4);
    kitRecordStart();
    GFX.funcs.drawFrame(&rootTask);
    const std::vector<std::string> lines = recorded();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "PutDrawEnv(8,16,64,32,3,4,1)");
    EXPECT_EQ(countOf(lines, "DrawOTag"), 3);
}

TEST_F(Frame, AnOverflowedFrameIsDroppedWholeAndTheNextDraws) {
    Layer* a = GFX.funcs.createLayer(&SCREEN, 2, 0x1000);
    Layer* b = GFX.funcs.createLayer(&SCREEN, 2, 0x1001);
    linkTile(a);
    uint8_t* start = GFX.primBufs[0];
    // One byte beyond the limit of buffer size minus headroom, the smallest position that is
    // refused.
    GFX.funcs.setPrim(start + GFX.primBufSize - GFX_PRIM_HEADROOM + 1);
    EXPECT_EQ(GFX.prim, (uint8_t*)GFX.primBufs[0] + sizeof(TILE));  // the write position stays
    EXPECT_EQ(hostPrimOverflowed(), 1);
    // After the overflow getPrim hands out memory outside the frame's buffer, so code that keeps
    // building packets, as linkTile(b) does next, cannot damage it.
    void* sink = GFX.funcs.getPrim();
    EXPECT_TRUE((uint8_t*)sink < start || (uint8_t*)sink >= start + GFX.primBufSize);
    linkTile(b);
    kitRecordStart();
    testing::internal::CaptureStderr();
    GFX.funcs.drawFrame(&rootTask);
    testing::internal::GetCapturedStderr();
    // Layer a's tile was linked before the overflow and is dropped too, but the scene is still
    // closed.
    EXPECT_EQ(countOf(recorded(), "DrawOTag"), 0);
    EXPECT_EQ(countOf(recorded(), "PsyX_EndScene"), 1);

    kitRecordStart();
    linkTile(a);
    GFX.funcs.drawFrame(&rootTask);
    // Layer b draws nothing here: the tile it linked during the dropped frame was cleared with
    // that frame.
    EXPECT_EQ(countOf(recorded(), "DrawOTag(1)"), 1);
    EXPECT_EQ(countOf(recorded(), "DrawOTag(0)"), 1);
    EXPECT_GE(hostPrimHighWater(), GFX.primBufSize - GFX_PRIM_HEADROOM + 1);
}

TEST_F(Frame, OverflowsAreLoggedOnTheFirstTenthHundredthAndEveryThousandth) {
    testing::internal::CaptureStderr();
    int logged[2001] = {};
    for (int frame = 1; frame <= 2000; frame++) {
        // Writing the position directly puts it past the limit without setPrim's check. The two
        // getPrim calls and the setPrim after it count as one overflow, because the count goes up
        // once a frame until hostPrimFrameEnd.
        GFX.prim = GFX.primBufs[0] + GFX.primBufSize - GFX_PRIM_HEADROOM + 1;
        std::string before = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        GFX.funcs.getPrim();
        GFX.funcs.getPrim();
        GFX.funcs.setPrim(GFX.primBufs[0]);
        logged[frame] = !testing::internal::GetCapturedStderr().empty();
        testing::internal::CaptureStderr();
        hostPrimFrameEnd();
    }
    const std::string last = testing::internal::GetCapturedStderr();
    std::vector<int> frames;
    for (int f = 1; f <= 2000; f++)
        if (logged[f]) frames.push_back(f);
    EXPECT_EQ(frames, (std::vector<int>{1, 10, 100, 1000, 2000}));
    EXPECT_EQ(hostPrimOverflowCount(), 2000);
}

TEST_F(Frame, OverflowLineNamesTheBufferAndTheCount) {
    testing::internal::CaptureStderr();
    GFX.prim = GFX.primBufs[0] + GFX.primBufSize;
    GFX.funcs.getPrim();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[gfx] gfx: the packet buffer (8388608 bytes) overflowed: the frame is dropped (1 so far); a model or "
              "scene draws more primitives than the port reserves for\n");
}

void noteMatrices(void*, Layer*, int32_t) {
    kitRecord("view %d light %d", GsWSMATRIX.t[0], GsLIGHTWSMATRIX.m[0][0]);
}

TEST_F(Frame, KeptViewAndLightAreRestoredBeforeTheLayersCallbacks) {
    Layer* kept = GFX.funcs.createLayer(&SCREEN, 2, 0x1002);
    Layer* plain = GFX.funcs.createLayer(&SCREEN, 2, 0x1003);
    for (Layer* l : {kept, plain}) l->allocCallbacks(l, 2);
    // setKeepView and setKeepLightMatrix store the values current at the time of the call, so 111
    // and 222 must be in place first.
    GsWSMATRIX.t[0] = 111;
    GsLIGHTWSMATRIX.m[0][0] = 222;
    kept->setKeepView(kept, 1, 512);
    kept->setKeepLightMatrix(kept, 1);
    plain->setKeepView(plain, 0, 999);
    for (int frame = 0; frame < 2; frame++) {
        GsWSMATRIX.t[0] = 5;  // another scene moved the camera meanwhile
        GsLIGHTWSMATRIX.m[0][0] = 6;
        for (Layer* l : {plain, kept}) l->addCallback(l, noteMatrices, nullptr);
        kitRecordStart();
        GFX.funcs.drawFrame(&rootTask);
        // The kept layer writes its stored matrices back to the globals, and the plain layer,
        // which restores nothing, then sees what was left there. Hence two matching lines,
        // although 5 and 6 were set before the frame.
        EXPECT_EQ(countOf(recorded(), "view 111 light 222"), 2);  // the plain layer draws after the kept one
    }
    EXPECT_EQ(kept->projection, 512);
}

struct RefreshCase {
    const char* value;  // null: unset
    int32_t step;
};

TEST_F(Frame, RefreshIsFiftyHertzOnlyForExactlyFifty) {
    // The step is in 1/256 of a 60 Hz frame: 256 x 60 / 50 = 307.2, cut to 307. The comparison
    // takes the whole string, so a trailing space or a longer number leaves the default.
    const RefreshCase cases[] = {{nullptr, 256}, {"50", 307}, {"50 ", 256}, {"500", 256}, {"60", 256}};
    for (const RefreshCase& c : cases) {
        if (c.value)
            setenv("QZK_REFRESH", c.value, 1);
        else
            unsetenv("QZK_REFRESH");
        pcRefreshInit();
        EXPECT_EQ(hostVsyncStep(), c.step) << (c.value ? c.value : "unset");
        EXPECT_EQ(NTSC_MODE, c.step == 256 ? 1 : 0);
    }
}

TEST_F(Frame, ClockCarriesFractionsOfAFrame) {
    struct ClockCase {
        const char* refresh;
        std::vector<int32_t> frameTimes;
        int32_t frameCount;
    };
    // At 50 Hz the clock reaches 307, 614, 921, 1228, 1535 and 1842. Divided by 256 these give 1,
    // 2, 3, 4, 5 and 7: the fifth stops one short of 1536, so the sixth frame lasts 2.
    const ClockCase cases[] = {{"60", {1, 1, 1}, 3}, {"50", {1, 1, 1, 1, 1, 2}, 7}};
    GFX.funcs.freePrimBuffers();
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.refresh);
        setenv("QZK_REFRESH", c.refresh, 1);
        pcRefreshInit();
        GFX.frameCounter = GFX.timeCounter = GFX.frameTimeCounter = 0;
        const int32_t frames = GAME.playTime.frames;
        std::vector<int32_t> times;
        for (size_t i = 0; i < c.frameTimes.size(); i++) {
            GFX.funcs.drawFrame(&rootTask);
            times.push_back(GFX.funcs.getFrameTime());
        }
        EXPECT_EQ(times, c.frameTimes);
        EXPECT_EQ(GFX.funcs.getFrameCount(), c.frameCount);
        EXPECT_EQ(GFX.funcs.getTime(), c.frameCount);
        // Play time is kept in the unreduced 1/256 steps, 6 x 307 = 1842 in the 50 Hz case, and is
        // compared as a difference because it is not zeroed between cases.
        EXPECT_EQ(GAME.playTime.frames - frames, (int32_t)c.frameTimes.size() * hostVsyncStep());
    }
}

}  // namespace
