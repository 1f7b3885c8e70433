// Table cards in the running program: the put-out, the counting cards, the
// side totals and taking a played card into the chain, on a match entered
// through the main loop.
#include "cardgame/card_battle.h"

#include <algorithm>
#include <array>

#include "card_battle_run.h"

#include <gtest/gtest.h>

namespace {

class CardTable : public qzktest::CardBattleRun {
  protected:
    void SetUp() override {
        CardBattleRun::SetUp();
        enterMatch();
    }
    // Row `side` holds image slots `slots` with these bonuses.
    void row(int32_t side, std::vector<std::array<int16_t, 3>> slots) {
        CardPlayer& r = battle()->players[side];
        r.slotCount = (uint8_t)slots.size();
        for (size_t i = 0; i < slots.size(); i++) {
            r.slots[i] = CardSlot{};
            r.slots[i].card = slots[i][0];
            r.slots[i].apBonus = slots[i][1];
            r.slots[i].hpBonus = slots[i][2];
        }
    }
};

TEST_F(CardTable, CountingCardsFollowTheGameAndStayWithinZeroTo99) {
    CardBattle* b = battle();
    const int16_t ids[6] = {68, 111, 154, 197, 240, 5};
    for (int32_t i = 0; i < 6; i++) b->cards[100 + i] = ids[i];
    b->sides[0].pile.handCount = 3;
    b->sides[0].pile.discardCount = 2;
    b->sides[1].pile.handCount = 0;
    b->sides[1].pile.discardCount = 4;
    row(0, {{100, 5, 0}, {101, 0, 0}, {102, 95, 0}, {105, 7, 7}});
    row(1, {{103, 0, 0}, {104, 0, -80}, {100, 0, 0}});
    for (CardPlayer& p : b->players)
        for (CardSlot& s : p.slots) s.ap = s.hp = 55;
    EXPECT_EQ(1, CARDGAME_setAllCountingValues(b));
    const int32_t want[2][4][2] = {
        {{85, 80}, {40, 40}, {99, 50}, {55, 55}},  // 4 x 20 + 5; (3 + 1) x 10; 145 capped; no counting card
        {{70, 70}, {70, 0}, {60, 60}, {0, 0}},     // 7 cards x 10; (2 + 4 + 1) x 10 - 80 floored; 3 x 20
    };
    for (int32_t side = 0; side < 2; side++)
        for (int32_t i = 0; i < b->players[side].slotCount; i++) {
            EXPECT_EQ(want[side][i][0], b->players[side].slots[i].ap) << side << " " << i;
            EXPECT_EQ(want[side][i][1], b->players[side].slots[i].hp) << side << " " << i;
        }
    CARDGAME_sumSlotValues(b, 0);
    EXPECT_EQ(85 + 40 + 99 + 55, b->sides[0].pile.apTotal);
    EXPECT_EQ(80 + 40 + 50 + 55, b->sides[0].pile.hpTotal);
    row(0, {});
    row(1, {});
    EXPECT_EQ(0, CARDGAME_setAllCountingValues(b));
    CARDGAME_sumSlotValues(b, 1);
    EXPECT_EQ(0, b->sides[1].pile.apTotal);
}

TEST_F(CardTable, ThePutOutTakesTheMarkedCardsUpToTheCountAndStampsTheirOrder) {
    CardBattle* b = battle();
    CardPile& p = b->sides[1].pile;
    p.handCount = 5;
    for (int32_t i = 0; i < 5; i++) p.hand[i] = (int16_t)(40 + i), b->cards[40 + i] = (int16_t)(8 + 3 * i);
    b->slotCount = 7;
    b->players[1].slotCount = 2;  // an old row is replaced
    b->effectStep = CardStep{};
    for (int32_t i : {0, 2, 3, 4}) b->effectStep.marked[i] = 1;
    b->effectStep.count = 3;
    b->putOutCards(b, 1);
    const CardPlayer& row = b->players[1];
    ASSERT_EQ(3, row.slotCount);
    const int16_t put[3] = {40, 42, 43};
    for (int32_t i = 0; i < 3; i++) {
        EXPECT_EQ(put[i], row.slots[i].card);
        EXPECT_EQ(7 + i, row.slots[i].order);
        EXPECT_EQ(1, row.slots[i].owner);
        // The builder gives card number n AP n % 100 and HP 7n % 100.
        int32_t number = b->cards[put[i]] + 1;
        EXPECT_EQ(number % 100, row.slots[i].ap);
        EXPECT_EQ(number * 7 % 100, row.slots[i].hp);
    }
    EXPECT_EQ(10, b->slotCount);
    // The marked card past the count stays in the hand.
    EXPECT_EQ((std::vector<int16_t>{41, 44}), std::vector<int16_t>(p.hand, p.hand + p.handCount));
    // A full row takes no more.
    b->players[0].slotCount = 6;
    b->addCard(b, 0, 3);
    EXPECT_EQ(6, b->players[0].slotCount);
}

TEST_F(CardTable, APlayedCardLeavesTheHandWithItsTargetKindAndTheComputerMarksItsTargets) {
    CardBattle* b = battle();
    CardPile& p = b->sides[1].pile;
    p.handCount = 3;
    p.hand[0] = 40, p.hand[1] = 41, p.hand[2] = 42;
    b->cards[40] = 30, b->cards[41] = 6, b->cards[42] = 3;  // card 6 asks 146, aims at colours not 2
    b->record.turnSide = 1;
    b->record.playCount = 1;
    b->effectStep = CardStep{};
    b->effectStep.marked[1] = b->effectStep.marked[2] = 1;
    EXPECT_EQ(146, CARDGAME_takeFlaggedCard(b));
    const CardPlay& play = b->record.plays[1];
    EXPECT_EQ(41, play.card);
    EXPECT_EQ(1, play.side);
    EXPECT_EQ(5, play.targetKind);
    EXPECT_EQ((std::vector<int16_t>{40, 42}), std::vector<int16_t>(p.hand, p.hand + p.handCount));

    // The builder gives card number n colour 1 + n % 6: ids 0, 1, 2 have
    // colours 2, 3, 4.
    b->cards[0] = 0, b->cards[1] = 1, b->cards[2] = 2;
    row(0, {{0, 0, 0}, {1, 0, 0}});
    row(1, {{2, 0, 0}});
    b->effectStep.marked[11] = 1;
    CARDGAME_flagTargetSlots(b, screen());
    const int8_t want[12] = {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<int8_t>(want, want + 12), std::vector<int8_t>(b->effectStep.marked, b->effectStep.marked + 12));
    b->record.plays[1].targetKind = 1;  // the computer's own row
    CARDGAME_flagTargetSlots(b, screen());
    const int8_t own[12] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<int8_t>(own, own + 12), std::vector<int8_t>(b->effectStep.marked, b->effectStep.marked + 12));

    CardPile& mine = b->sides[0].pile;
    mine.deckTop = 2, mine.deckCount = 38, mine.handCount = 3;
    mine.hand[0] = 5, mine.hand[1] = 6, mine.hand[2] = 7;
    CARDGAME_returnHandToDeck(&mine);
    EXPECT_EQ(0, mine.deckTop);  // no room for the third card: it stays
    EXPECT_EQ(40, mine.deckCount);
    EXPECT_EQ(1, mine.handCount);
    EXPECT_EQ(6, mine.deck[0]);
    EXPECT_EQ(7, mine.deck[1]);
}

TEST_F(CardTable, TableNumbersCountOneUnitAFrameAndCardsReachingZeroHpAreMarked) {
    CardBattle* b = battle();
    CardScreen* s = screen();
    row(0, {{0, 0, 0}, {1, 0, 0}});
    row(1, {{2, 0, 0}});
    b->players[0].slots[0].ap = 12, b->players[0].slots[0].hp = 0;  // counts down to 0 HP
    b->players[0].slots[1].ap = 5, b->players[0].slots[1].hp = 0;   // already 0 on screen
    b->players[1].slots[0].ap = 30, b->players[1].slots[0].hp = 9;
    s->sprites[0].ap = 10, s->sprites[0].hp = 3;
    s->sprites[1].ap = 5, s->sprites[1].hp = 0;
    s->sprites[6].ap = 30, s->sprites[6].hp = 7;
    b->effectStep = CardStep{};
    b->effectStep.marked[11] = 1;
    std::vector<int32_t> results;
    runAnswer = [&](CardBattle* bb, CardBattleItems* it) -> int32_t {
        if (results.empty() || results.back() == 0) results.push_back(CARDGAME_countSlotValues(bb, it->screen));
        return 0;
    };
    sounds.clear();
    run(10);
    // The start, three frames of counting (HP 3 to 0), then done with a mark.
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0, 2}), results);
    EXPECT_EQ(3, (int)std::count(sounds.begin(), sounds.end(), (int32_t)0x800452C6));
    EXPECT_EQ(12, s->sprites[0].ap);
    EXPECT_EQ(9, s->sprites[6].hp);
    const int8_t want[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<int8_t>(want, want + 12), std::vector<int8_t>(b->effectStep.marked, b->effectStep.marked + 12));

    row(0, {});
    row(1, {});
    b->effectStep.state = 0;
    results.clear();
    run(3);
    EXPECT_EQ((std::vector<int32_t>{0, 1}), results);
}

}  // namespace
