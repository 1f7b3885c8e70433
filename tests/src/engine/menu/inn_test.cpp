// The inn over a scene layer, driven by pad presses frame by frame: the price
// per member, the no-money loop, the rest with its fades, payment and
// healing, the refusals, and the music played again afterwards.
#include "engine/inn.h"

#include "engine/fade.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/text.h"
#include "engine/text_window.h"
#include "fixtures/gfx/served_files.h"
#include "fixtures/text/text_box_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Each value is a mask with one bit set, so CONFIRM is bit 13; press() hands it to testPadPress.
enum : uint32_t { UP = 1u << 4, DOWN = 1u << 6, CONFIRM = 1u << 13, CANCEL = 1u << 14 };

// One inn at a time is held in the inn pointer. Helpers that run a frame store back what
// scene.frame returns, which is null once the inn has ended, so substate and record() may only be
// read before that.
class InnTest : public ::testing::Test {
  protected:
    TextBoxScene scene;
    Task* inn = nullptr;
    int32_t savedMusic = 0;

    void SetUp() override {
        GAME.funcs.newGame();
        ASSERT_TRUE(scene.begin());
        std::vector<std::vector<uint8_t>> strings(22, std::vector<uint8_t>{0x20});
        scene.files->files[INN_TEXT_FILE + LANGUAGE] = stringTable(strings);
        savedMusic = SOUND.music.load();
        // A known track value lets the tests look for exactly this code among the played sounds.
        SOUND.music.store(0x60050001);
        for (int p = 0; p < 3; p++) {
            GAME.party[p] = p;
            PartnerStats* s = GAME.funcs.getPartnerStats(p);
            // Entries 2 and 4 start below 3 and 5, and a rest must raise them to those: member 1
            // goes from 1 to 51 and from 0 to 21. The status entries start nonzero so that
            // clearing them shows.
            s->stats[2] = 1, s->stats[3] = 50 + p, s->stats[4] = 0, s->stats[5] = 20 + p;
            s->status[0] = 3, s->status[1] = 4, s->status[2] = 5;
        }
    }
    void TearDown() override {
        if (inn) inn->setState(inn, TASK_DESTROY);
        while (inn) inn = scene.frame(inn);
        SOUND.music.store(savedMusic);
        scene.end();
        GAME.funcs.newGame();
    }
    void open(int32_t mode) {
        GAME.mode = mode;
        inn = createInn(SCENE_LAYER);
        ASSERT_NE(nullptr, inn);
    }
    Inn* record() { return reinterpret_cast<Inn*>(inn); }
    // Frames until the inn reaches the substate (or ends); the frames taken.
    int until(int32_t substate, int limit = 200) {
        int n = 0;
        while (inn && inn->substate != substate && n < limit) inn = scene.frame(inn), n++;
        // Running into the limit is not reported here, so callers check the substate or the result
        // afterwards.
        return n;
    }
    void press(uint32_t logical) {
        // The button is down for a single frame and released before the next one runs.
        testPadPress(logical);
        inn = scene.frame(inn);
        testPadPress(0);
    }
    bool played(const std::string& code) {
        // This searches the whole call log without emptying it, so a match may come from an
        // earlier step.
        return std::find(scene.calls.begin(), scene.calls.end(), "playSound " + code) != scene.calls.end();
    }
    void expectUnhealed() {
        for (int p = 0; p < 3; p++) EXPECT_EQ(1, GAME.funcs.getPartnerStats(p)->stats[2]);
    }
};

TEST_F(InnTest, WithoutTheMoneyTheMessageShowsAndTheQuestionReturnsThenTheRestHeals) {
    open(0x20A);
    // One short of the price: three members at 8 each make 24.
    GAME.money = 23;
    until(INN_CHOOSE);
    ASSERT_EQ(INN_CHOOSE, inn->substate);
    EXPECT_EQ(0, record()->inn);
    EXPECT_EQ(3, record()->count);
    press(CONFIRM);
    until(INN_NO_MONEY_WAIT);
    ASSERT_EQ(INN_NO_MONEY_WAIT, inn->substate);
    EXPECT_EQ(0, inn->step);
    press(CONFIRM);
    EXPECT_TRUE(played("0x4001C"));
    until(INN_CHOOSE);
    ASSERT_EQ(INN_CHOOSE, inn->substate);
    EXPECT_EQ(23, GAME.money);
    expectUnhealed();
    GAME.money = 24;
    press(CONFIRM);
    EXPECT_EQ(INN_PAY, inn->substate);
    inn = scene.frame(inn);
    EXPECT_TRUE(played("0x4004000D"));
    const int32_t began = record()->time;
    // Paid and healed once the fade to black has ended.
    const int fadeOut = until(INN_WAKE);
    EXPECT_GE(fadeOut, 20);
    EXPECT_LE(fadeOut, 22);
    EXPECT_EQ(0, GAME.money);
    for (int p = 0; p < 3; p++) {
        const PartnerStats* s = GAME.funcs.getPartnerStats(p);
        EXPECT_EQ(50 + p, s->stats[2]);
        EXPECT_EQ(20 + p, s->stats[4]);
        EXPECT_EQ(0, s->status[0] | s->status[1] | s->status[2]);
    }
    EXPECT_EQ(0, record()->panels[0].level);
    until(INN_WAIT_AWAKE, 400);
    // The rest is timed from the value recorded after paying, and must end one or two units past
    // INN_REST_TIME.
    EXPECT_GT(GFX.time - began, INN_REST_TIME);
    EXPECT_LE(GFX.time - began, INN_REST_TIME + 2);
    // The music must stay silent through the rest; it is expected only once the inn has ended.
    EXPECT_FALSE(played("0x60050001"));
    int fadeIn = 0;
    while (inn && fadeIn < 60) inn = scene.frame(inn), fadeIn++;
    EXPECT_EQ(nullptr, inn);
    EXPECT_GE(fadeIn, 20);
    EXPECT_LE(fadeIn, 22);
    EXPECT_TRUE(played("0x60050001"));
}

TEST_F(InnTest, ThePriceIsPerMemberAndAModeWithoutARowCostsOne) {
    // Price is money minus left, divided by the members present: 0x20A takes 16 from two, 8 each;
    // 0x2D7 takes 3 from three, 1 each; 0x2D6 takes 264 from three, 88 each; 0x2B3 takes 152 from
    // two, 76 each.
    struct Case {
        int32_t mode;
        int32_t missing;  // party place left empty, or -1
        int32_t money, left;
    } cases[] = {{0x20A, 1, 16, 0}, {0x2D7, -1, 3, 0}, {0x2D6, -1, 300, 36}, {0x2B3, 0, 200, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        if (c.missing >= 0) GAME.party[c.missing] = -1;
        open(c.mode);
        GAME.money = c.money;
        until(INN_CHOOSE);
        press(CONFIRM);
        until(INN_WAKE);
        EXPECT_EQ(c.left, GAME.money);
        while (inn) inn = scene.frame(inn);
        // The cases share one fixture, so the emptied place is filled again before the next.
        for (int p = 0; p < 3; p++) GAME.party[p] = p;
    }
}

TEST_F(InnTest, RefusingClosesBothPanelsWithoutFadeOrPayment) {
    // DOWN refuses by confirming the second choice, CANCEL straight from the first.
    for (uint32_t how : {DOWN, CANCEL}) {
        SCOPED_TRACE(how);
        open(0x223);
        GAME.money = 1000;
        until(INN_CHOOSE);
        if (how == DOWN) {
            press(DOWN);
            EXPECT_EQ(1, record()->choice);
            EXPECT_TRUE(played("0x8004513E"));
            press(UP);
            EXPECT_EQ(0, record()->choice);
            press(DOWN);
            press(CONFIRM);
        } else {
            press(CANCEL);
            EXPECT_TRUE(played("0x800450BD"));
        }
        int n = 0;
        while (inn && n < 100) inn = scene.frame(inn), n++;
        EXPECT_EQ(nullptr, inn);
        EXPECT_EQ(1000, GAME.money);
        EXPECT_FALSE(played("0x4004000D"));
        expectUnhealed();
    }
}

}  // namespace
