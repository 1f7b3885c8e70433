// The screen fade's level per frame, its state changes and the two packets it
// draws.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/fade.h"
#include "fixtures/gfx/packet_chain.h"

namespace {

// Starts a fade on a layer and steps its task by hand, reading the grey drawn in each frame back
// from the layer's packets. The quad is subtracted from the picture, so grey 255 means black and
// grey 0 leaves the picture unchanged. State 1 covers a fade still stepping as well as one never
// started; in state 2 the final level goes on being drawn.
class FadeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        layer = packetTestLayer(0x3000);
        ASSERT_NE(layer, nullptr);
        fade = createScreenFade(0x3000);
        ASSERT_NE(fade, nullptr);
    }
    void TearDown() override {
        destroyTask(&fade->task);
        packetTestTearDown();
    }
    // One frame: the grey drawn (-1 when nothing is drawn).
    int frame() {
        // Ends the frame before, so that the chain read below holds this run's packets alone.
        packetTestEndFrame(layer);
        hostRunTaskOnce(&fade->task);
        std::vector<Packet> chain = packetChain(layer, 0);
        if (chain.empty()) return -1;
        EXPECT_EQ(chain.size(), 2u);
        EXPECT_EQ(chain[0].word0, 0xE1000245u);  // drawn first: subtract, page x 320
        EXPECT_EQ(chain[1].code, 0x2A);
        POLY_F4 p;
        memcpy(&p, chain[1].tag, sizeof p);
        EXPECT_EQ(p.x1, 320);
        EXPECT_EQ(p.y2, 256);
        EXPECT_EQ(p.x3, 320);
        EXPECT_EQ(p.y3, 256);
        EXPECT_TRUE(p.r0 == p.g0 && p.g0 == p.b0);
        return p.r0;
    }
    Layer* layer = nullptr;
    ScreenFade* fade = nullptr;
};

TEST_F(FadeTest, DarkeningOverThirtyFramesReachesBlackOnTheThirtiethAndHoldsFromTheThirtyFirst) {
    fade->start(fade, 0, 30);
    EXPECT_EQ(fade->levelStep, 0xFF00 / 30);
    int grey = 0;
    for (int f = 1; f <= 30; f++) grey = frame();
    EXPECT_EQ(grey, 255);
    EXPECT_EQ(fade->task.state, 1);
    EXPECT_EQ(frame(), 255);
    EXPECT_EQ(fade->task.state, 2);
    EXPECT_EQ(frame(), 255);
}

// The level carries 8 fraction bits, and the fade ends when a step passes the limit, not when it
// lands on it. Over 7 frames, 0xFF00 / 7 is cut to 9325: seven steps give 65275, grey 254, and the
// eighth is clamped to 255.
TEST_F(FadeTest, StepsAndClampsPerDuration) {
    struct Case {
        int fadeIn, duration, step, framesToEnd, lastGrey;
    } cases[] = {
        {0, 7, 9325, 8, 255},
        {1, 7, -9325, 8, 0},
        {1, 1, -0xFF00, 2, 0},
        {0, 0, 0xFF00, 2, 255},  // a duration below 1 counts as 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fadeIn << "/" << c.duration);
        // Takes the task out of the state 2 the previous case ended in, as the loop below runs
        // only outside that state.
        fade->task.setState(&fade->task, 0);
        fade->start(fade, c.fadeIn, c.duration);
        EXPECT_EQ(fade->levelStep, c.step);
        int grey = -1, f = 0;
        while (fade->task.state != 2 && f < 100) grey = frame(), f++;
        EXPECT_EQ(f, c.framesToEnd);
        EXPECT_EQ(grey, c.lastGrey);
        EXPECT_EQ(frame(), c.lastGrey);  // the final level stays drawn
    }
}

TEST_F(FadeTest, AFadeNeverStartedDrawsNothing) {
    for (int f = 0; f < 5; f++) EXPECT_EQ(frame(), -1);
    EXPECT_EQ(fade->task.state, 1);
}

}  // namespace
