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

    row(0, {400, 400, 402});  // two copies are no set
    b->effectStep.vars[4] = 7;
    EXPECT_EQ(-1, CARDGAME_findCardSet(b, 0, 0));
    EXPECT_EQ(7, b->effectStep.vars[4]);
    row(0, {});
    EXPECT_EQ(-1, CARDGAME_findCardSet(b, 0, 0));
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
