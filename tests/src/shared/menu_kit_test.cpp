/*
 * Exercises the menu kit's screen fader, panel fade, lerp, scene root and scroll bar by stepping
 * them update by update and checking exact fixed-point values. The tasks that draw are run through
 * a fixture helper that captures their packets into a dump, which is decoded to text lines once
 * the run is over. The panel and lerp are plain structs that need no task, so their tests start
 * them and call their update directly. Sounds go to a recorder swapped into the global sound table
 * before each test and taken out after it.
 */
#include "shared/menu_kit.h"

#include "engine/gfx.h"
#include "engine/heap.h"
#include "engine/sound.h"
#include "fixtures/gfx/packet_chain.h"
#include "fixtures/gfx/packet_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "qzk_test_paths.h"

namespace {

// Kept at file scope because the play hook is a plain function pointer and can carry no state of
// its own; SetUp empties it so one test's sounds don't reach the next.
std::vector<int32_t> gSounds;
int16_t noteSound(int32_t code) {
    gSounds.push_back(code);
    return 0;
}

Task* makeRoot() { return nullptr; }
// The tests using this copy create only faders and scroll bars, so its root maker can return null.
// The 6 becomes the fader's depth and the final 0 the scroll bar's.
const MenuKitCopy kCopy = {61440, makeRoot, 3, MENU_LAYER, 6, 0};

class MenuKit : public ::testing::Test {
  protected:
    void SetUp() override {
        layer = packetTestLayer(MENU_LAYER);
        savedPlay = SOUND.playSound;
        SOUND.playSound = noteSound;
        gSounds.clear();
    }
    void TearDown() override {
        SOUND.playSound = savedPlay;
        packetTestTearDown();
    }
    // One frame of a task; its packets at `depth` go into the dump.
    Task* frame(Task* task, int32_t n, int32_t depth) {
        // The previous frame is closed before the task runs and the chain is read after it, so the
        // order of these three calls ties the packets to frame n. Callers carry on with the
        // returned task pointer.
        packetTestEndFrame(layer);
        task = hostRunTaskOnce(task);
        appendPacketDump(&dump, n, depth, packetChain(layer, depth));
        return task;
    }
    std::vector<std::string> decoded() { return decodePacketDump(dump, QZK_SOURCE_DIR); }
    Layer* layer = nullptr;
    std::vector<uint8_t> dump;
    int16_t (*savedPlay)(int32_t) = nullptr;
};

TEST_F(MenuKit, DarkeningOverThirtyFramesHoldsBlackFromFrameThirtyOne) {
    ScreenFade* fader = menuCreateFader(&kCopy);
    ASSERT_NE(nullptr, fader);
    EXPECT_EQ(6, fader->depth);
    Task* t = frame(&fader->task, 0, 6);  // created, never started: nothing
    fader->start(fader, 0, 30);
    // Full level is 255 in 8.8 fixed point: 255 * 256 / 30 = 2176. Frame 1 therefore shows 2176 /
    // 256 = 8, frame 29 shows 246, and frame 30 reaches exactly 255.
    EXPECT_EQ(2176, fader->levelStep);
    std::vector<int32_t> states;
    for (int n = 1; n <= 32; n++) {
        t = frame(t, n, 6);
        states.push_back(t->state);
    }
    EXPECT_EQ(TASK_RUNNING, states[29]);  // frame 30
    EXPECT_EQ(TASK_LEAVING, states[30]);  // frame 31
    std::vector<std::string> lines = decoded();
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(std::string::npos, lines[0].find("error")) << lines[0];
    ASSERT_EQ(64u, lines.size());  // two packets a frame from frame 1
    EXPECT_EQ("1 6 mode 0xE1000245", lines[0]);
    EXPECT_EQ("1 6 quad semi 8,8,8 0,0 320,0 0,256 320,256", lines[1]);
    // Frame n's mode packet is at index 2(n - 1) and its quad right after it, so index 57 is frame
    // 29.
    EXPECT_EQ("29 6 quad semi 246,246,246 0,0 320,0 0,256 320,256", lines[57]);
    EXPECT_EQ("30 6 quad semi 255,255,255 0,0 320,0 0,256 320,256", lines[59]);
    EXPECT_EQ("32 6 quad semi 255,255,255 0,0 320,0 0,256 320,256", lines[63]);
    destroyTask(t);
}

TEST_F(MenuKit, FaderDurationsOutsideTheirRangeStillEnd) {
    // Zero would divide by zero, and the largest duration would truncate 65280 / duration to a
    // step of 0, which never gets anywhere.
    for (int32_t duration : {0, -5, 0x7FFFFFFF}) {
        ScreenFade* fader = menuCreateFader(&kCopy);
        fader->start(fader, 1, duration);
        EXPECT_NE(0, fader->levelStep) << duration;
        destroyTask(&fader->task);
    }
}

TEST_F(MenuKit, PanelOpensInElevenUpdatesAndClosesInSix) {
    PanelAnim panel = {10, 0, 0, 0};
    menuStartFade(&panel, 1);
    std::vector<int32_t> levels;
    int updates = 0;
    while (!menuUpdateFade(&panel)) {
        levels.push_back(panel.level);
        updates++;
    }
    // Counts the finishing update, which the loop condition ran without entering the body. Ten
    // steps of 4096 / 10 = 409 give 4090, and the eleventh is held at 4096.
    updates++;
    EXPECT_EQ(11, updates);
    EXPECT_EQ(409, levels.front());
    EXPECT_EQ(4090, levels.back());
    EXPECT_EQ(4096, panel.level);
    menuStartFade(&panel, 0);
    // Closing uses twice the truncated opening step, 2 * 409, not 4096 / 5 = 819. Five steps leave
    // 6, so a sixth update is needed to reach 0.
    EXPECT_EQ(-818, panel.step);
    updates = 1;
    while (!menuUpdateFade(&panel)) updates++;
    EXPECT_EQ(6, updates);
    EXPECT_EQ(0, panel.level);
    EXPECT_EQ((std::vector<int32_t>{PANEL_OPEN_SOUND, PANEL_CLOSE_SOUND}), gSounds);
    EXPECT_EQ(1, menuUpdateFade(&panel));  // idle: done at once
}

TEST_F(MenuKit, PanelDurationsAreClampedSoNothingDividesByZero) {
    struct Case {
        int32_t duration, step;
    } cases[] = {{0, 4096}, {-3, 4096}, {5000, 1}, {4096, 1}};
    for (const Case& c : cases) {
        PanelAnim panel = {c.duration, 0, 0, 0};
        menuStartFade(&panel, 1);
        EXPECT_EQ(c.step, panel.step) << c.duration;
    }
}

TEST_F(MenuKit, LerpSitsOnItsTargetOneFrameBeforeItEnds) {
    MenuLerp lerp = {};
    menuStartLerp(&lerp, 5, 5, 4);
    EXPECT_EQ(0, lerp.active);
    menuStartLerp(&lerp, 0, 10, 4);
    EXPECT_EQ(640, lerp.step);
    std::vector<int32_t> values;
    int ended = 0;
    // The limit of six makes a lerp that never ends fail the check below instead of hanging. The
    // step of 640 is 2.5 in 8.8, so the whole parts run 2, 5, 7, 10, and the fifth update only
    // reports the end.
    for (int i = 1; i <= 6 && !ended; i++) {
        ended = menuUpdateLerp(&lerp) ? i : 0;
        values.push_back(lerp.value);
    }
    EXPECT_EQ(5, ended);
    EXPECT_EQ((std::vector<int32_t>{2, 5, 7, 10, 10}), values);
    // Downwards, and with more frames than the distance allows (kept at 256 x 1).
    menuStartLerp(&lerp, 1, 0, 100000);
    EXPECT_EQ(256, lerp.duration);
    EXPECT_EQ(-1, lerp.step);
    menuStartLerp(&lerp, 3, 0, 0);
    EXPECT_EQ(-768, lerp.step);
    // Ends far past the 8.8 range are held at its edge, never wrapped.
    menuStartLerp(&lerp, INT32_MIN, INT32_MAX, 2);
    // Each end is held to 2097151 either way, so even the distance between the two extremes, times
    // 256, still fits in 32 bits.
    EXPECT_EQ(-(INT32_MAX / 1024) * 256, lerp.fixed);
    EXPECT_GT(lerp.step, 0);
    EXPECT_EQ(0, menuUpdateLerp(&lerp));
    EXPECT_EQ(0, menuUpdateLerp(&lerp));
    EXPECT_EQ(1, menuUpdateLerp(&lerp));
    EXPECT_EQ(INT32_MAX / 1024, lerp.value);
    lerp = {};
    // Both ends are held to the same 2097151, which leaves no distance and so starts no move.
    menuStartLerp(&lerp, INT32_MAX, INT32_MAX - 1, 4);
    EXPECT_EQ(0, lerp.active);
}

TEST_F(MenuKit, ASoundedLerpPlaysOnlyWhenItMoves) {
    MenuLerp lerp = {};
    menuStartLerp(&lerp, 0, 10, 4);
    menuUpdateLerp(&lerp);
    menuStartLerpWithSound(&lerp, 7, 7, 4);  // keeps the running move
    EXPECT_EQ(1, lerp.active);
    EXPECT_EQ(2, lerp.value);
    EXPECT_TRUE(gSounds.empty());
    // The opening sound plays for a downward move too. The step truncates to -3865, so ten updates
    // cover 38650 of 38656 and the eleventh ends the move.
    menuStartLerpWithSound(&lerp, 151, 0, 10);
    EXPECT_EQ((std::vector<int32_t>{PANEL_OPEN_SOUND}), gSounds);
    int updates = 1;
    while (!menuUpdateLerp(&lerp)) updates++;
    EXPECT_EQ(11, updates);
    EXPECT_EQ(0, lerp.value);
}

Task* gRootMade;
void rootUpdate(Task*, Task**) {}
Task* makeCountedRoot() { return gRootMade = createTask(rootUpdate, (int32_t)sizeof(Task), 0); }
// The 2 must come back as the layer's ordering table shift and the 3 as the scroll bar's depth.
const MenuKitCopy kSmallCopy = {20480, makeCountedRoot, 2, MENU_LAYER, 0, 3};
// Defines the scene functions from the copy, including the testCreateScene called below.
MENU_KIT_SCENE(testUpdateScene, testCreateScene, kSmallCopy)

TEST_F(MenuKit, SceneRootSetsTheScreenUpOnceAndStartsTheRoot) {
    Task* scene = testCreateScene();
    ASSERT_NE(nullptr, scene);
    ASSERT_EQ(1, scene->childCount);
    // Cleared after the scene is created, so a non-null value later proves that the first run made
    // the root.
    gRootMade = nullptr;
    scene = hostRunTaskOnce(scene);
    ASSERT_NE(nullptr, gRootMade);
    EXPECT_EQ(gRootMade, scene->children[0]);
    EXPECT_EQ(TASK_RUNNING, scene->state);
    Layer* made = GFX.funcs.getLayer(MENU_LAYER);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(2, made->getOtShift(made));
    Task* first = gRootMade;
    scene = hostRunTaskOnce(scene);
    EXPECT_EQ(first, scene->children[0]);  // later frames create nothing
    EXPECT_EQ(3, menuCreateScrollBar(&kSmallCopy)->depth);
    destroyTask(scene);
}

TEST_F(MenuKit, ScrollBarThumbFollowsTheFirstVisibleRow) {
    ScrollBar* bar = menuCreateScrollBar(&kCopy);
    ASSERT_NE(nullptr, bar);
    bar->setX(bar, 290, 12);
    bar->setRange(bar, 40, 200);
    bar->setCount(bar, 5, 20);
    Task* t = frame(&bar->task, 0, 0);  // computes its thumb, draws from the next frame
    // The track is 200 - 40 = 160 pixels for 20 rows, so each row moves the thumb 8 pixels, or
    // 2048 in 8.8. Five visible rows out of 20 make it 40 pixels tall.
    EXPECT_EQ(2048, bar->posStep);
    EXPECT_EQ(40 * 256, bar->size);
    int n = 1;
    // Row 15 is the last that can be first with five showing: 40 + 15 * 8 = 160, and the thumb
    // ends at 200. Rows 19 and 25 are held there rather than running off the track.
    for (int32_t pos : {0, 15, 19, 25}) {
        bar->setPos(bar, pos);
        t = frame(t, n++, 0);
    }
    std::vector<std::string> lines = decoded();
    ASSERT_EQ(4u, lines.size()) << (lines.empty() ? "" : lines[0]);
    EXPECT_EQ("1 0 quad opaque 255,255,255 290,40 302,40 290,80 302,80", lines[0]);
    EXPECT_EQ("2 0 quad opaque 255,255,255 290,160 302,160 290,200 302,200", lines[1]);
    EXPECT_EQ("3 0 quad opaque 255,255,255 290,160 302,160 290,200 302,200", lines[2]);
    EXPECT_EQ("4 0 quad opaque 255,255,255 290,160 302,160 290,200 302,200", lines[3]);
    destroyTask(t);
}

TEST_F(MenuKit, ScrollBarWithoutCountOrRangeDrawsNothing) {
    ScrollBar* onlyRange = menuCreateScrollBar(&kCopy);
    onlyRange->setRange(onlyRange, 40, 200);
    ScrollBar* onlyCount = menuCreateScrollBar(&kCopy);
    onlyCount->setCount(onlyCount, 3, 0);  // a count of 0 alone changes nothing
    Task* a = &onlyRange->task;
    Task* b = &onlyCount->task;
    for (int n = 0; n < 3; n++) {
        a = frame(a, n, 0);
        b = frame(b, n, 0);
    }
    EXPECT_TRUE(dump.empty());
    // The bar stays in its first state until it has both a range and a count, so the two may be
    // set in either order and on different frames.
    EXPECT_EQ(TASK_FIRST, a->state);
    EXPECT_EQ(TASK_FIRST, b->state);
    // An empty list given both counts as one row.
    onlyCount->setRange(onlyCount, 40, 200);
    b = frame(b, 3, 0);
    EXPECT_EQ(TASK_RUNNING, b->state);
    // One row takes the whole 160 pixel track, which also keeps the division by the count away
    // from zero.
    EXPECT_EQ(160 * 256, onlyCount->posStep);
    destroyTask(a);
    destroyTask(b);
}

}  // namespace
