// Card sets and the battle menu in the running program: a match entered
// through the main loop, the menu driven by pad presses frame by frame.
#include "cardgame/card_battle.h"

#include <algorithm>

#include "card_battle_run.h"
#include "engine/card_drawer.h"
#include "fixtures/added_cards.h"

#include <gtest/gtest.h>

namespace {

// Card ids 400-403 (numbers 401-404): 400 and 402 have a combo card.
struct {
    CardImage& operator[](int i) const { return *addedCard(401 + i); }
} gCards;

class CardRoundEnd : public qzktest::CardBattleRun {
  protected:
    int32_t menuResult = 0;

    void SetUp() override {
        CardBattleRun::SetUp();
        addedCardsInstall(404);
        gCards[0].comboCard = 290;
        gCards[2].comboCard = 291;
        enterMatch();
    }
    void TearDown() override {
        addedCardsClear();
        CardBattleRun::TearDown();
    }

    // The row's cards by card id (image slots 100 + position).
    void row(int32_t side, std::vector<int16_t> ids) {
        CardBattle* b = battle();
        CardPlayer& r = b->players[side];
        r.slotCount = (uint8_t)ids.size();
        for (size_t i = 0; i < ids.size(); i++) {
            b->cards[100 + i] = ids[i];
            r.slots[i] = CardSlot{};
            r.slots[i].card = (int16_t)(100 + i);
        }
    }
    std::vector<int32_t> marked(int32_t n) {
        return std::vector<int32_t>(battle()->effectStep.eligible, battle()->effectStep.eligible + n);
    }

    void openMenu() {
        menuResult = 0;
        runAnswer = [this](CardBattle* b, CardBattleItems* it) -> int32_t {
            if (menuResult == 0 && b->run == CARD_RUN_MENU) menuResult = CARDGAME_runBattleMenu(b, it);
            return 0;
        };
        battle()->record.menuState = 0;
        battle()->run = CARD_RUN_MENU;
        run(30);
    }
    void press(uint16_t buttons) {
        padPressed = buttons;
        run(1);
        padPressed = 0;
        run(1);
    }
};

TEST_F(CardRoundEnd, CardSetsAreThreeOrMoreCopiesWithAComboCardFoundInIdOrder) {
    CardBattle* b = battle();
    row(0, {400, 401, 400, 400, 401, 400});  // four of 400; 401 has no combo card
    EXPECT_EQ(4, CARDGAME_findCardSet(b, 0, 0));
    EXPECT_EQ((std::vector<int32_t>{1, 0, 1, 1, 0, 1}), marked(6));
    EXPECT_EQ(290, b->effectStep.vars[4]);
    EXPECT_EQ(-1, CARDGAME_findCardSet(b, 0, 4));

    row(1, {402, 400, 402, 400, 400, 402});  // two sets: 400 first, then 402
    EXPECT_EQ(3, CARDGAME_findCardSet(b, 1, 0));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 0, 1, 1, 0}), marked(6));
    EXPECT_EQ(6, CARDGAME_findCardSet(b, 1, 3));
    EXPECT_EQ((std::vector<int32_t>{1, 0, 1, 0, 0, 1}), marked(6));
    EXPECT_EQ(291, b->effectStep.vars[4]);

    row(0, {402, 400, 402, 400, 402});  // a pair before a set does not hide it
    EXPECT_EQ(5, CARDGAME_findCardSet(b, 0, 0));
    EXPECT_EQ((std::vector<int32_t>{1, 0, 1, 0, 1}), marked(5));
    EXPECT_EQ(291, b->effectStep.vars[4]);

    row(0, {400, 400, 402});  // two copies are no set
    b->effectStep.vars[4] = 7;
    EXPECT_EQ(-1, CARDGAME_findCardSet(b, 0, 0));
    EXPECT_EQ(7, b->effectStep.vars[4]);
    row(0, {});
    EXPECT_EQ(-1, CARDGAME_findCardSet(b, 0, 0));
}

// With a row empty nobody attacks: the HP totals as they stand decide (after
// the swaps of kept cards, each one swapping them again), the player only by
// a higher one, a tie is the opponent's. When the row of the side that wins
// is the empty one, the loser's row is discarded before the win is counted;
// the round's result is told in window 5 (16 won, 17 lost) or, for a tie, by
// message 18. When the round is over both rows are on their own discard piles.
TEST_F(CardRoundEnd, WithARowEmptyTheTotalsDecideWithoutAnAttackAndATieIsTheOpponents) {
    struct Case {
        const char* label;
        int32_t cards[2], hp[2], kept;
        int32_t winner;
        int32_t hpAfter[2], rowsAfter[2];  // when the result is shown
        int32_t window5, message;
    } cases[] = {
        {"tie, the player's row empty", {0, 2}, {10, 10}, 0, 1, {10, 10}, {0, 2}, -1, 18},
        {"tie, the opponent's row empty", {2, 0}, {10, 10}, 0, 1, {10, 10}, {0, 0}, -1, 18},
        {"tie, both rows empty", {0, 0}, {0, 0}, 0, 1, {0, 0}, {0, 0}, -1, 18},
        {"the opponent higher, the player's row empty", {0, 2}, {0, 10}, 0, 1, {0, 10}, {0, 2}, 17, -1},
        {"the opponent higher by one, its row empty", {2, 0}, {10, 11}, 0, 1, {10, 11}, {0, 0}, 17, -1},
        {"the player higher by one, the opponent's row empty", {2, 0}, {11, 10}, 0, 0, {11, 10}, {2, 0}, 16, -1},
        {"the player higher by one, its own row empty", {0, 2}, {11, 10}, 0, 0, {11, 10}, {0, 0}, 16, -1},
        {"a kept card swaps the totals", {2, 0}, {10, 20}, 1, 0, {20, 10}, {2, 0}, 16, -1},
        {"a second kept card swaps them back", {2, 0}, {10, 20}, 2, 1, {10, 20}, {0, 0}, 17, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reset();
        enterMatch();
        CardBattle* b = battle();
        ASSERT_NE(nullptr, b);
        int32_t discards[2];
        for (int32_t side = 0; side < 2; side++) {
            row(side, std::vector<int16_t>((size_t)c.cards[side], (int16_t)401));
            for (int32_t i = 0; i < c.cards[side]; i++) b->players[side].slots[i].side = (uint8_t)side;
            b->sides[side].pile.hpTotal = (int16_t)c.hp[side];
            b->sides[side].pile.wins = 0;
            discards[side] = b->sides[side].pile.discardCount;
        }
        // The kept card shown while the totals swap: image slot 120.
        b->cards[120] = 401;
        b->keptCard = c.kept ? 121 : 0;
        b->keptCount = (uint8_t)c.kept;
        b->run = CARD_RUN_PHASE;
        b->phase = CARD_PHASE_END_ROUND;
        b->nextPhase = 0;
        b->phaseStep = 8;
        b->phaseTime = 0;
        bool attackAsked = false, pressOn = false;
        int32_t frame = 0;
        CardScreen* s = screen();
        runAnswer = [&](CardBattle* cb, CardBattleItems* it) -> int32_t {
            attackAsked |= cb->run == CARD_RUN_PHASE && cb->phaseStep == 3;
            // The swap's message (45) waits for a press, and so does what follows the result.
            const bool press = pressOn || (s->message.state == 2 && s->message.message == 45);
            padPressed = press && frame++ % 2 ? PAD_CIRCLE : 0;
            CARDGAME_runBattle(cb, it);
            return 0;
        };
        for (int i = 0; i < 900 && !(b->phaseStep == 12 && (s->message.state == 2 || s->windows[5].state == 2)); i++)
            run(1);
        ASSERT_EQ(12, b->phaseStep);
        EXPECT_FALSE(attackAsked);
        EXPECT_EQ(c.winner, b->roundWinner);
        EXPECT_EQ(c.winner == 0 ? 1 : 0, b->sides[0].pile.wins);
        EXPECT_EQ(c.winner == 1 ? 1 : 0, b->sides[1].pile.wins);
        EXPECT_EQ(c.hpAfter[0], b->sides[0].pile.hpTotal);
        EXPECT_EQ(c.hpAfter[1], b->sides[1].pile.hpTotal);
        EXPECT_EQ(0, b->keptCount);
        EXPECT_EQ(c.rowsAfter[0], b->players[0].slotCount);
        EXPECT_EQ(c.rowsAfter[1], b->players[1].slotCount);
        EXPECT_EQ(c.window5, s->windows[5].state ? s->windows[5].value : -1);
        EXPECT_EQ(c.message, s->message.state ? s->message.message : -1);
        // On through the score to the round's end.
        pressOn = true;
        for (int i = 0; i < 900 && !(b->run == CARD_RUN_PHASE && b->phaseStep == 26); i++) run(1);
        ASSERT_EQ(CARD_PHASE_END_ROUND, b->phase);
        padPressed = 0;
        runAnswer = nullptr;
        EXPECT_EQ(0, b->players[0].slotCount);
        EXPECT_EQ(0, b->players[1].slotCount);
        EXPECT_EQ(discards[0] + c.cards[0], b->sides[0].pile.discardCount);
        EXPECT_EQ(discards[1] + c.cards[1], b->sides[1].pile.discardCount);
    }
}

TEST_F(CardRoundEnd, TheMenuWrapsItsRowsAndClosingGivesBackTheInterruptedStep) {
    CardBattle* b = battle();
    CardScreen* s = screen();
    b->effectStep = CardStep{};
    b->effectStep.id = 153;
    b->effectStep.state = 5;
    b->effectStep.cursor = 2;
    s->message.message = 14;
    s->message.place = 2;
    openMenu();
    ASSERT_EQ(3, b->record.menuState);
    EXPECT_EQ(2, s->menuState);
    sounds.clear();
    press(PAD_UP);  // from row 0 to row 4
    EXPECT_EQ(4, b->record.menuCursor);
    EXPECT_EQ(4, s->menuRow);
    press(PAD_DOWN);  // and round again
    EXPECT_EQ(0, b->record.menuCursor);
    EXPECT_EQ(2, (int)std::count(sounds.begin(), sounds.end(), (int32_t)0x8004513E));
    press(PAD_DOWN);
    press(PAD_CIRCLE);  // the table: its look runs as an effect step
    run(20);
    EXPECT_EQ(CARD_RUN_STEP, b->run);
    EXPECT_EQ(168, b->effectStep.next);
    EXPECT_EQ(12, b->record.menuState);
    b->run = CARD_RUN_MENU;  // as the look hands back
    run(30);
    EXPECT_EQ(3, b->record.menuState);
    EXPECT_EQ(1, s->menuRow);
    press(PAD_CROSS);  // cancel closes
    run(20);
    EXPECT_EQ(1, menuResult);
    EXPECT_EQ(0, b->record.menuState);
    EXPECT_EQ(153, b->effectStep.id);
    EXPECT_EQ(5, b->effectStep.state);
    EXPECT_EQ(0, b->effectStep.next);
    EXPECT_EQ(14, s->message.message);
    EXPECT_EQ(2, s->message.place);
}

TEST_F(CardRoundEnd, QuittingAsksFirstAndCancelAnswersNo) {
    CardBattle* b = battle();
    CardScreen* s = screen();
    openMenu();
    press(PAD_UP);
    press(PAD_CIRCLE);
    run(30);
    ASSERT_EQ(9, b->record.menuState);
    EXPECT_EQ(44, s->message.message);
    EXPECT_EQ(1, s->message.prompt);
    press(PAD_CROSS);  // no: back to the menu on the quit row
    run(30);
    EXPECT_EQ(0, menuResult);
    EXPECT_EQ(3, b->record.menuState);
    EXPECT_EQ(4, s->menuRow);
    press(PAD_CIRCLE);
    run(30);
    press(PAD_DOWN);
    EXPECT_EQ(1, b->effectStep.choice);
    press(PAD_UP);
    EXPECT_EQ(0, b->effectStep.choice);
    press(PAD_CIRCLE);
    run(30);
    EXPECT_EQ(2, menuResult);
}

}  // namespace
