// The table view and the table pick in the running program: a match entered
// through the main loop and held, its rows set by each case, and the step run
// by the step machine while pad presses drive it; rows, cursors, messages and
// the picked card are read as the player would meet them.
#include "cardgame/card_battle.h"

#include <functional>
#include <memory>
#include <vector>

#include "card_battle_run.h"
#include "engine/card_drawer.h"
#include "fixtures/added_cards.h"

#include <gtest/gtest.h>

namespace {

enum : uint16_t {
    UP = 1 << 4,
    RIGHT = 1 << 5,
    DOWN = 1 << 6,
    LEFT = 1 << 7,
    CONFIRM = 1 << 13,
    CANCEL = 1 << 14,
};


class CardTableView : public qzktest::CardBattleRun {
  protected:
    int32_t frame = 0;
    bool stepping = false;
    std::vector<int32_t> messages;

    void SetUp() override {
        CardBattleRun::SetUp();
        addedCardsInstall(401);
        addedCard(401)->kind = 16;
        addedCard(401)->color = 2;
        enterMatch();
        for (int32_t slot = 0; slot < CARD_IMAGE_SLOTS; slot++) battle()->cards[slot] = 400;
        onFrame = [this] {
            CardScreen* s = screen();
            if (s && s->message.state == 1 && (messages.empty() || messages.back() != s->message.message))
                messages.push_back(s->message.message);
        };
    }
    void TearDown() override {
        addedCardsClear();
        CardBattleRun::TearDown();
    }

    // Rows of `mine` and `theirs` cards and `plays` cards played, laid out
    // on the screen.
    void table(int32_t mine, int32_t theirs, int32_t plays) {
        CardBattle* b = battle();
        b->slotCount = 0;
        for (int32_t side = 0; side < 2; side++) {
            b->players[side].slotCount = 0;
            for (int32_t i = 0; i < (side ? theirs : mine); i++) b->addCard(b, side, 100 + side * 10 + i);
        }
        b->record.playCount = (int8_t)plays;
        for (int32_t i = 0; i < plays; i++) b->record.plays[i] = CardPlay{(int16_t)(130 + i), 0, 0, 9, 0};
        b->record.plays[plays < CARD_CHAIN_PLAYS ? plays : 0].card = 140;
        CARDGAME_layOutSlots(b, items());
    }

    // Runs step `id` while `press` chooses the button of each frame (held for
    // one frame, then let go); the frames taken, -1 when it does not end.
    int32_t step(int32_t id, std::function<uint16_t(CardBattle*)> press) {
        CardBattle* b = battle();
        CARDGAME_runStep(b, id);
        stepping = true;
        runAnswer = [this](CardBattle* bb, CardBattleItems* it) -> int32_t {
            if (!stepping) return 0;
            CARDGAME_runBattle(bb, it);
            if (bb->run != CARD_RUN_STEP) stepping = false;
            return 0;
        };
        int32_t frames = 0;
        for (; frames < 3000 && stepping; frames++) {
            padPressed = (frame++ & 1) ? 0 : press(b);
            run(1);
        }
        padPressed = 0;
        runAnswer = nullptr;
        return stepping ? -1 : frames;
    }

    // A script of presses, each given once its state is reached.
    struct Press {
        int32_t state;
        uint16_t button;
    };
    std::function<uint16_t(CardBattle*)> script(std::vector<Press> presses, std::vector<int32_t>* cursors) {
        auto at = std::make_shared<size_t>(0);
        return [presses, cursors, at](CardBattle* b) -> uint16_t {
            const CardStep& st = b->effectStep;
            if (*at >= presses.size() || st.nextState || st.state != presses[*at].state) return 0;
            if (cursors) cursors->push_back(st.cursor);
            return presses[(*at)++].button;
        };
    }
};

TEST_F(CardTableView, AnEmptyTableShowsMessage23AndEndsOnEitherButton) {
    for (uint16_t button : {CONFIRM, CANCEL}) {
        SCOPED_TRACE(button);
        messages.clear();
        table(0, 0, 0);
        screen()->panels[1].scale.state = 2;  // the computer has passed
        int32_t iconDuring = -1;
        ASSERT_GT(step(168, [&](CardBattle* b) -> uint16_t {
                      if (b->effectStep.state != 13) return 0;
                      iconDuring = screen()->panels[1].scale.state;
                      return button;
                  }),
                  0);
        EXPECT_EQ(CARD_RUN_MENU, battle()->run);
        EXPECT_EQ((std::vector<int32_t>{23}), messages);
        EXPECT_EQ(0, iconDuring);
        EXPECT_EQ(2, screen()->panels[1].scale.state);  // given back at the end
    }
}

TEST_F(CardTableView, RowsChangeByHalfOrTwiceTheCursorAndNeverWrap) {
    // Six cards of the player's, three played: right five times (and once
    // more on the last card), up to the played row (5 / 2 = 2), left, down to
    // the player's row (2 x 1 + 1 = 3), then cancel.
    table(6, 0, 3);
    std::vector<int32_t> cursors;
    ASSERT_GT(step(168, script({{5, RIGHT}, {5, RIGHT}, {5, RIGHT}, {5, RIGHT}, {5, RIGHT}, {5, RIGHT}, {5, UP},
                                {7, LEFT}, {7, DOWN}, {5, CANCEL}},
                               &cursors)),
              0);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5, 5, 2, 1, 3}), cursors);
    EXPECT_EQ(CARD_RUN_MENU, battle()->run);

    // Two cards of the player's: down from played position 1 is clamped to 1.
    table(2, 0, 3);
    cursors.clear();
    ASSERT_GT(step(168, script({{5, UP}, {7, RIGHT}, {7, DOWN}, {5, CANCEL}}, &cursors)), 0);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 1, 1}), cursors);

    // The opponent's row alone: the view starts there and up/down go nowhere.
    table(0, 2, 0);
    cursors.clear();
    ASSERT_GT(step(168, script({{6, DOWN}, {6, RIGHT}, {6, CANCEL}}, &cursors)), 0);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 1}), cursors);
}

TEST_F(CardTableView, APickWithBothRowsStartsInTheOpponentsRowAndGivesTheChosenCard) {
    CardBattle* b = battle();
    table(3, 2, 0);
    CardStep& st = b->effectStep;
    st.flags = 3;
    for (int32_t i = 0; i < 15; i++) st.eligible[i] = i == 1 || i == 7;
    std::vector<int32_t> cursors;
    // Confirm on a card that may not be picked does nothing; right, confirm.
    ASSERT_GT(step(141, script({{5, CONFIRM}, {5, RIGHT}, {5, CONFIRM}}, &cursors)), 0);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 1}), cursors);
    EXPECT_EQ(1, b->record.answer);
    EXPECT_EQ(7, st.choice);
    for (int32_t i = 0; i < 15; i++) EXPECT_EQ(i == 7 ? 1 : 0, st.marked[i]) << i;
    EXPECT_EQ(b->players[1].slots[1].order, b->record.plays[0].target);

    // Down to the player's row, and a cancel.
    table(3, 2, 0);
    st.flags = 3;
    cursors.clear();
    ASSERT_GT(step(141, script({{5, RIGHT}, {5, DOWN}, {4, CANCEL}}, &cursors)), 0);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 1}), cursors);
    EXPECT_EQ(0, b->record.answer);
}

TEST_F(CardTableView, APickThatCannotBeCancelledWaitsForACard) {
    CardBattle* b = battle();
    table(3, 0, 1);
    b->record.plays[0].side = 0;
    CardStep& st = b->effectStep;
    st.flags = 1;
    for (int32_t i = 0; i < 15; i++) st.eligible[i] = i == 2;
    std::vector<int32_t> cursors;
    ASSERT_GT(step(174, script({{4, CANCEL}, {4, CANCEL}, {4, RIGHT}, {4, RIGHT}, {4, CONFIRM}}, &cursors)), 0);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 1, 2}), cursors);
    EXPECT_EQ(2, st.choice);
    EXPECT_EQ(1, st.marked[2]);
    for (int32_t i = 0; i < 15; i++) EXPECT_EQ(0, screen()->sprites[i].dimmed) << i;

    // A cursor an earlier choice left past the row (the hand position of the
    // card played) opens on the row's last card, and that card is lit.
    table(3, 0, 1);
    st.flags = 1;
    st.cursor = 9;
    cursors.clear();
    ASSERT_GT(step(174, script({{4, CONFIRM}}, &cursors)), 0);
    EXPECT_EQ((std::vector<int32_t>{2}), cursors);
    EXPECT_EQ(2, st.choice);

    // No row to pick from: only the cancel button ends it, and the mark of
    // the earlier pick does not stand for a choice.
    table(0, 0, 1);
    st.flags = 1;
    int32_t confirmsIgnored = 0;
    ASSERT_GT(step(174, [&](CardBattle* bb) -> uint16_t {
                  if (bb->effectStep.state != 12) return 0;
                  return confirmsIgnored++ < 3 ? CONFIRM : CANCEL;
              }),
              0);
    EXPECT_GE(confirmsIgnored, 4);
    for (int32_t i = 0; i < 15; i++) EXPECT_EQ(0, st.marked[i]) << i;
}

}  // namespace
