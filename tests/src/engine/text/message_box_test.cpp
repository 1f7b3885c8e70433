// The message box: its sounds, the frame's stretch, fade and arrow, and the
// window shown in between.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/sprite.h"
#include "engine/text_boxes.h"
#include "fixtures/gfx/packet_chain.h"
#include "fixtures/text/text_box_scene.h"
#include "letter_codes.h"

namespace {

// A box may end itself during a frame, so tests must store what scene.frame returns back into box.
// It is null once the box is gone, and TearDown then has nothing to kill; a box still alive is
// killed before the scene ends.
class MessageBoxTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(scene.begin()); }
    void TearDown() override {
        if (box) TASK_REGISTRY.funcs.kill(box);
        scene.end();
    }
    void create(std::vector<uint8_t> words) {
        // The words are entry 1, behind a dummy entry 0, so a box that ignored its index would
        // show the wrong text.
        table = stringTable({{A}, words});
        box = createMessageBox(SCENE_LAYER, table.data(), 1);
        ASSERT_NE(box, nullptr);
    }
    // Looked up through box at every call, so it may be used only while box is not null.
    TextWindow* window() { return (TextWindow*)box->children[MESSAGE_BOX_WINDOW]; }
    MessageBoxFrame* frame() { return (MessageBoxFrame*)box->children[MESSAGE_BOX_FRAME]; }
    std::vector<std::string> sounds() const {
        std::vector<std::string> out;
        for (const std::string& c : scene.calls)
            if (c.rfind("playSound", 0) == 0) out.push_back(c);
        return out;
    }
    // The left edge of the left-hand piece (frame 8), stretched about x 320;
    // -1 when it is drawn unscaled or not at all.
    int leftEdge() {
        for (const ScenePiece& p : scene.pieces()) {
            // 0x2C is the code of a textured four-point polygon. The check must come before the
            // copy, since other packets have another layout.
            if (p.code != 0x2C) continue;
            POLY_FT4 q;
            memcpy(&q, p.tag, sizeof q);
            // The left-hand piece starts at texture column 128, which tells it from the right-hand
            // one.
            if (q.u0 == 16 * 8) return q.x0;
        }
        return -1;
    }
    TextBoxScene scene;
    Task* box = nullptr;
    std::vector<uint8_t> table;
};

TEST_F(MessageBoxTest, TheFrameStretchesOpenOverElevenFramesBeforeTheTextShows) {
    // The test sets up a drawer of its own before the box exists, so that it can check afterwards
    // that this one is bound again.
    SpriteDrawer own;
    initSpriteDrawer(&own);
    create({A, B});
    EXPECT_EQ(sounds(), std::vector<std::string>{"playSound 0x40019"});
    EXPECT_EQ(window()->x, 18);
    EXPECT_EQ(window()->y, 176);
    EXPECT_EQ(window()->lines, 3);
    EXPECT_EQ(window()->typeDelay, 6);
    std::vector<int> edges;
    int f = 0;
    // The limit of 40 frames ends the loop if the window never shows; the count check after it
    // then fails.
    while (!window()->isVisible(window()) && f < 40) {
        box = scene.frame(box);
        f++;
        edges.push_back(leftEdge());
    }
    EXPECT_EQ(f, 13);  // start, 11 frames of stretch, then the window shows
    EXPECT_EQ(SPRITE_DRAWER, &own);  // the box's drawers are not left bound
    ASSERT_EQ(edges.size(), 13u);
    EXPECT_EQ(edges[0], -1);  // the first frame only starts the frame
    // The stretch grows by 409/4096 a frame about x 320: at k = 1 the edge is near 289, at k = 10
    // near 1. The tolerance of 1 allows for rounding.
    for (int k = 1; k <= 10; k++) EXPECT_NEAR(edges[k], 320 - 320 * 409 * k / 4096, 1) << k;
    EXPECT_EQ(edges[11], -1);  // held at full width
    // Both pieces are drawn at (0, 166) from the window sheet.
    box = scene.frame(box);
    int pieces = 0;
    for (const ScenePiece& p : scene.pieces())
        if (p.frameId == 8 || p.frameId == 9) {
            pieces++;
            EXPECT_EQ(p.x, 0);
            EXPECT_EQ(p.y, 166);
        }
    EXPECT_EQ(pieces, 2);
}

TEST_F(MessageBoxTest, CircleShowsThePageAndTheEndFadesTheBoxOut) {
    create({A, B, C, C, B, A});
    while (!window()->isVisible(window())) box = scene.frame(box);
    box = scene.frame(box);
    testPadPress(1u << BOX_CONFIRM_BUTTON);
    box = scene.frame(box);
    testPadPress(0);
    // All six letters are visible after one press, long before typing with a delay of 6 would have
    // reached the last.
    EXPECT_EQ(window()->visibleEnd, 6);
    int f = 0;
    while (!window()->isFinished(window()) && f < 50) box = scene.frame(box), f++;
    // The latest sound is still the opening one: the closing sound waits for the box's next
    // update, when it sees that the window has finished.
    EXPECT_EQ(sounds().back(), "playSound 0x40019");
    box = scene.frame(box);  // the box sees the end
    EXPECT_EQ(sounds().back(), "playSound 0x4001A");
    EXPECT_FALSE(window()->isVisible(window()));
    // The palette row is the clut value shifted right by 6. Only changes are stored, so the list
    // gives the order of the fade's rows and not how long each lasts.
    std::vector<int> rows;
    f = 0;
    while (box && f < 60) {
        box = scene.frame(box);
        f++;
        for (const ScenePiece& p : scene.pieces())
            if (p.frameId == 8 && (rows.empty() || rows.back() != p.clut >> 6)) rows.push_back(p.clut >> 6);
    }
    EXPECT_EQ(box, nullptr);
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(MessageBoxTest, TheArrowBlinksThroughFiveRowsWhileTheTextWaits) {
    // The bytes 2, 2, 0 make the window wait between A and B.
    create({A, 2, 2, 0, B});
    int f = 0;
    while (!window()->isWaitingForButton(window()) && f < 60) box = scene.frame(box), f++;
    std::vector<int> rows;
    for (int i = 0; i < 20; i++) {
        box = scene.frame(box);
        for (const ScenePiece& p : scene.pieces())
            if (p.frameId == 10) {
                EXPECT_EQ(p.x, 292);
                EXPECT_EQ(p.y, 205);
                if (rows.empty() || rows.back() != p.clut >> 6) rows.push_back(p.clut >> 6);
            }
    }
    // Twenty frames show the cycle once, ending on row 0, without coming round to row 1 again.
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 4, 0}));
    testPadPress(1u << BOX_CONFIRM_BUTTON);
    box = scene.frame(box);
    testPadPress(0);
    box = scene.frame(box);
    EXPECT_FALSE(window()->isWaitingForButton(window()));
}

}  // namespace
