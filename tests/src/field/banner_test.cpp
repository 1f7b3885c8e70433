// The area banner: the opening of its boxes, the hold and the close, and the
// player held frozen from its creation to its end.
#include "field/field_mode.h"

#include "engine/game_state.h"
#include "engine/heap.h"
#include "fixtures/gfx/packet_chain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class Banner : public ::testing::Test {
  protected:
    Layer* layer = nullptr;
    Task* banner = nullptr;
    void SetUp() override {
        layer = packetTestLayer(FIELD_LAYER_BANNER);
        ASSERT_NE(nullptr, layer);
        GFX.frameTime = 1;
        GAME.mode = 0x02D7;
        FIELDSTG_state.frozen = 0;
    }
    void TearDown() override {
        if (banner) destroyTask(banner);
        packetTestTearDown();
        FIELDSTG_state.frozen = 0;
    }
    // One update; the boxes it drew.
    size_t update() {
        packetTestEndFrame(layer);
        if (!hostRunTaskOnce(banner)) banner = nullptr;
        return packetsWithCode(packetChain(layer, 1), 0x28).size();
    }
    AreaBanner* b() { return reinterpret_cast<AreaBanner*>(banner); }
};

TEST_F(Banner, OpensHoldsSixtyAndClosesInFifteen) {
    banner = FIELDSTG_createBanner(1);
    ASSERT_NE(nullptr, banner);
    EXPECT_EQ(TASK_ID_BANNER, banner->id);
    EXPECT_EQ(1, FIELDSTG_state.frozen);
    update();  // state 0: the boxes and (here no) names
    EXPECT_EQ(TASK_RUNNING, banner->state);
    int updates = 0;
    while (banner->substate == 0 && updates < 100) {
        EXPECT_EQ(2u, update());
        updates++;
    }
    EXPECT_EQ(25 + 1, updates);  // boxes 0 and 5 reach x 124 in 25, the next update sees it
    EXPECT_EQ(124, b()->boxes[0].pos.vx);
    EXPECT_EQ(196, b()->boxes[0].size.vx);
    while (banner->substate != 3 && updates < 200) update(), updates++;
    int grow = 0;
    while (banner->substate == 3 && grow < 100) update(), grow++;
    EXPECT_EQ(15 + 1, grow);  // box 4 from a point to the screen's height
    EXPECT_EQ(240, b()->boxes[4].size.vy);
    update();  // both (missing) names count as typed
    EXPECT_EQ(TASK_LEAVING, banner->state);
    for (int i = 0; i < 30; i++) EXPECT_EQ(10u, update());  // it waits for the field
    EXPECT_EQ(1, FIELDSTG_state.frozen);
    banner->setSubstate(banner, 1);
    int hold = 0;
    while (banner->substate == 1 && hold < 200) update(), hold++;
    EXPECT_EQ(60, hold);
    int close = 1;  // the update that ended the hold took the first close step
    while (banner->state == TASK_LEAVING && close < 100) update(), close++;
    EXPECT_EQ(15, close);
    EXPECT_EQ(0, layer->env.clip.h);
    EXPECT_EQ(TASK_DESTROY, banner->state);
    EXPECT_EQ(1, FIELDSTG_state.frozen);
    update();
    EXPECT_EQ(nullptr, banner);
    EXPECT_EQ(0, FIELDSTG_state.frozen);
}

TEST_F(Banner, WithoutShowingItOnlyWaitsHoldsAndCloses) {
    banner = FIELDSTG_createBanner(0);
    ASSERT_NE(nullptr, banner);
    EXPECT_EQ(0u, update());
    EXPECT_EQ(TASK_LEAVING, banner->state);
    banner->setSubstate(banner, 1);
    int updates = 0;
    while (banner && updates < 200) {
        EXPECT_EQ(0u, update());
        updates++;
    }
    EXPECT_EQ(60 + 15, updates);  // the hold's last update takes the first close step
    EXPECT_EQ(0, FIELDSTG_state.frozen);
}

TEST_F(Banner, AreaNamesInstallOnlyInTheirForm) {
    std::vector<AreaName> rows;
    for (int m = 0x200; m <= 0x2EE; m++) rows.push_back(AreaName{(uint8_t)m, 3, (int16_t)m});
    rows.push_back(AreaName{0, 0, 0});
    char why[120];
    EXPECT_EQ(0, fieldAreaNamesInstall(rows.data(), (int32_t)rows.size(), why, sizeof why)) << why;
    EXPECT_EQ(0x2D7, FIELDSTG_areaNames[0xD7].mode);
    std::vector<AreaName> twice = rows;
    twice[5].mode = 0x204;
    EXPECT_EQ(-1, fieldAreaNamesInstall(twice.data(), (int32_t)twice.size(), why, sizeof why));
    EXPECT_STREQ("area names: row 5 has mode 0x204, not a field mode seen once", why);
    std::vector<AreaName> unended = rows;
    unended.back().mode = 0x300;
    EXPECT_EQ(-1, fieldAreaNamesInstall(unended.data(), (int32_t)unended.size(), why, sizeof why));
    EXPECT_EQ(-1, fieldAreaNamesInstall(rows.data(), 10, why, sizeof why));
    memset(FIELDSTG_areaNames, 0, sizeof FIELDSTG_areaNames);

    // On the disc the table is found by that form among other bytes.
    std::vector<uint8_t> bytes(5000, 0x02);
    const size_t at = 1234;  // two-byte aligned only
    memcpy(bytes.data() + at, rows.data(), rows.size() * sizeof(AreaName));
    AreaName found[AREA_NAME_ROWS];
    ASSERT_EQ(1, fieldAreaNamesScan(bytes.data(), bytes.size(), found));
    EXPECT_EQ(0, memcmp(found, rows.data(), sizeof found));
    bytes[at + 4 * 100 + 2] = 0x03;  // row 100 becomes mode 0x303
    EXPECT_EQ(0, fieldAreaNamesScan(bytes.data(), bytes.size(), found));
    EXPECT_EQ(0, fieldAreaNamesScan(bytes.data(), 900, found));
}

}  // namespace
