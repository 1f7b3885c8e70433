// The cursor's poke animation, its rest after hiding, the still cursor and
// moves while hidden.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/text_boxes.h"
#include "fixtures/text/text_box_scene.h"

namespace {

// Holds one cursor in a scene. The cursor draws through a text window, its first child task, so
// the tests read icon, position, palette and visibility from that window.
class CursorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(scene.begin());
        cursor = createCursor(SCENE_LAYER, 3, 50, 60);
        ASSERT_NE(cursor, nullptr);
        task = &cursor->task;
    }
    void TearDown() override {
        // The cursor's task is killed while the scene still stands; ending the scene comes second.
        TASK_REGISTRY.funcs.kill(task);
        scene.end();
    }
    TextWindow* window() { return (TextWindow*)task->children[0]; }
    // The icon code the window shows (0x85 to 0x88).
    int shown() { return window()->text[0].data[1]; }
    // Runs of equal icons over n frames.
    std::vector<std::pair<int, int>> runs(int n) {
        // Each pair is an icon and the number of frames in a row that showed it, so a change of
        // icon opens a new pair.
        std::vector<std::pair<int, int>> out;
        for (int f = 0; f < n; f++) {
            task = scene.frame(task);
            int icon = shown();
            if (out.empty() || out.back().first != icon) out.push_back({icon, 0});
            out.back().second++;
        }
        return out;
    }
    TextBoxScene scene;
    Cursor* cursor = nullptr;
    Task* task = nullptr;
};

// A full cycle is 32 frames of rest and 4 * 6 = 24 of poking, with 0x87 shown on the way out and
// again on the way back.
TEST_F(CursorTest, RestsThirtyTwoFramesThenPokesThroughFourFramesOfSix) {
    std::vector<std::pair<int, int>> want = {{0x85, 32}, {0x86, 6}, {0x87, 6}, {0x88, 6}, {0x87, 6}, {0x85, 32}, {0x86, 1}};
    EXPECT_EQ(runs(32 + 24 + 32 + 1), want);
    EXPECT_EQ(window()->depth, 3);
    EXPECT_TRUE(window()->isVisible(window()));
}

TEST_F(CursorTest, AfterBeingHiddenTheCursorPokesAtOnce) {
    runs(10);
    cursor->setVisible(cursor, 0);
    // Counting straight through, frame 51 would fall in the second 0x87 step, and a count halted
    // at 10 would still owe 22 frames of rest. Starting on a full 0x86 step shows that neither
    // happens.
    runs(40);
    EXPECT_FALSE(window()->isVisible(window()));
    cursor->setVisible(cursor, 1);
    std::vector<std::pair<int, int>> r = runs(7);
    EXPECT_EQ(r.front(), (std::pair<int, int>{0x86, 6}));
}

TEST_F(CursorTest, AStillCursorShowsItsRestingIconAtOnceAndNeverAnimates) {
    // Frame 34 is the second frame of the first poke step, so the cursor is stopped in
    // mid-animation.
    runs(34);
    ASSERT_NE(shown(), 0x85);
    cursor->setStill(cursor, 1);
    std::vector<std::pair<int, int>> r = runs(100);
    EXPECT_EQ(r, (std::vector<std::pair<int, int>>{{0x85, 100}}));
}

// Changes made while hidden reach the window on the next frame without showing it, so the cursor
// reappears in its new place.
TEST_F(CursorTest, AHiddenCursorsWindowFollowsItsMovesAndPalette) {
    runs(1);
    cursor->setVisible(cursor, 0);
    cursor->setPos(cursor, 120, 130);
    cursor->setPalette(cursor, 4);
    runs(1);
    EXPECT_EQ(window()->x, 120);
    EXPECT_EQ(window()->y, 130);
    EXPECT_EQ(window()->palette, 4);
    EXPECT_FALSE(window()->isVisible(window()));
    cursor->setVisible(cursor, 1);
    runs(1);
    EXPECT_TRUE(window()->isVisible(window()));
    EXPECT_EQ(window()->x, 120);
}

}  // namespace
