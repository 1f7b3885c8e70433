// The player-facing steps of the card battle in the running program: layout
// animations, questions, the tally, the first-player draw and hand picks,
// each run once per match frame as the rules will run them, driven by pad
// input.
#include "cardgame/card_battle.h"

#include "card_battle_run.h"

#include <gtest/gtest.h>

namespace {

class CardSteps : public qzktest::CardBattleRun {
  protected:
    std::function<int32_t()> step;  // run each match frame after the animations
    int32_t result = 0;
    int32_t stepFrames = 0;


    void start(std::function<void(CardBattle*, CardScreen*)> begin, std::function<int32_t()> each) {
        bool begun = false;
        result = 0;
        stepFrames = 0;
        step = each;
        runAnswer = [this, begin, begun](CardBattle* b, CardBattleItems* it) mutable -> int32_t {
            CARDGAME_resetSpriteFlags(b);
            CARDGAME_updateCardAnims(b, it);
            if (!begun) {
                begun = true;
                begin(b, it->screen);
                return 0;
            }
            if (result == 0) {
                stepFrames++;
                result = step();
            }
            return 0;
        };
    }

    // Runs until the step answers or `limit` frames pass.
    void until(int limit) {
        for (int i = 0; i < limit && result == 0; i++) run(1);
    }

    // The pad is read at the end of a frame: the next frame sees the press.
    void press(uint16_t buttons) {
        padPressed = buttons;
        run(1);
        padPressed = 0;
        run(1);
    }

    // A player's hand of `count` cards in image slots 0..count-1 with card ids.
    void hand(const std::vector<int16_t>& ids) {
        CardPile& p = battle()->sides[0].pile;
        p.handCount = (int16_t)ids.size();
        for (size_t i = 0; i < ids.size(); i++) {
            battle()->cards[i] = ids[i];
            p.hand[i] = (int16_t)i;
        }
    }
};

TEST_F(CardSteps, ShowSlotsGrowsBothRowsThenTheChainedPlays) {
    enterMatch();
    CardBattle* b = battle();
    b->players[0].slotCount = 2;
    b->players[1].slotCount = 5;
    for (int i = 0; i < 5; i++) {
        b->players[0].slots[i] = CardSlot{(int16_t)i, 0, 0, 11, 22, 0, 0, (uint8_t)(i + 1)};
        b->players[1].slots[i] = CardSlot{(int16_t)(40 + i), 0, 0, 33, 44, 1, 1, (uint8_t)(10 + i)};
    }
    b->record.playCount = 0;
    b->anim.faceDown = 1;
    start([](CardBattle* bb, CardScreen*) { bb->anim.next = CARD_ANIM_SHOW_SLOTS; },
          [this] { return battle()->anim.current == CARD_ANIM_NONE ? 1 : 0; });
    run(2);
    EXPECT_EQ(40, b->anim.duration);
    EXPECT_EQ(CARD_ANIM_HIDE_SLOTS, b->anim.hide);
    CardScreen* s = screen();
    EXPECT_EQ(24 * 256, s->sprites[0].x);
    EXPECT_EQ((SHIFT_PAL_SCREEN ? 156 : 144) * 256, s->sprites[0].y);
    EXPECT_EQ((24 + 41 * 4) * 256, s->sprites[10].x);
    EXPECT_EQ(2, s->sprites[6].visible);  // the opponent's row face down
    EXPECT_EQ(11, s->sprites[1].ap);
    EXPECT_EQ(44, s->sprites[7].hp);
    until(60);
    EXPECT_EQ(1, result);
    // Then the plays: with none, the chained animation ends on its first frame.
    EXPECT_EQ(CARD_ANIM_SHOW_PLAYS + 1, b->anim.hide);
    for (int i : {0, 1, 6, 10}) EXPECT_EQ(4096, s->sprites[i].scaleX) << i;
}

TEST_F(CardSteps, PilesFanOutAndAnEmptyPileShowsItsMark) {
    enterMatch();
    CardBattle* b = battle();
    hand({1, 2, 3, 4, 5, 6, 7, 8});
    b->sides[0].pile.discardCount = 0;
    start([](CardBattle* bb, CardScreen*) { bb->anim.next = CARD_ANIM_SHOW_HAND; },
          [this] { return battle()->anim.current == CARD_ANIM_NONE ? 1 : 0; });
    until(80);
    CardScreen* s = screen();
    EXPECT_EQ(24 * 256 + 62976 / 8 * 7, s->sprites[7].x);  // eight cards share 246 px
    EXPECT_EQ(4096, s->sprites[7].scaleX);
    EXPECT_EQ(0, s->sprites[8].visible);
    start([](CardBattle* bb, CardScreen*) { bb->anim.next = CARD_ANIM_SHOW_DISCARDS; },
          [this] { return battle()->anim.current == CARD_ANIM_NONE ? 1 : 0; });
    until(40);
    EXPECT_EQ(3, s->sprites[0].visible);
    for (int i = 1; i < CARD_SPRITES; i++) EXPECT_EQ(0, s->sprites[i].visible) << i;
}

TEST_F(CardSteps, AQuestionWithoutAPlayableCardOffersOnlyNo) {
    enterMatch();
    hand({3, 4});
    for (uint16_t button : {uint16_t(PAD_CIRCLE), uint16_t(PAD_CROSS)}) {
        SCOPED_TRACE(button);
        start([](CardBattle* b, CardScreen* s) { CARDGAME_startQuestion(b, s, 14); },
              [this] { return CARDGAME_stepYesNo(battle(), screen()); });
        run(60);
        CardScreen* s = screen();
        ASSERT_EQ(2, s->message.state);
        EXPECT_EQ(3, s->message.prompt);  // the first row greyed
        EXPECT_EQ(1, s->message.choice);  // the pointer on the second row
        press(PAD_DOWN);  // up and down do nothing
        EXPECT_EQ(1, s->message.choice);
        press(button);
        until(80);
        EXPECT_EQ(2, result);
    }
}

TEST_F(CardSteps, AfterAPlayTheOnlyNoQuestionAnswersItselfAfter36Frames) {
    enterMatch();
    hand({3});
    battle()->record.playCount = 1;
    sounds.clear();
    start([](CardBattle* b, CardScreen* s) { CARDGAME_startQuestion(b, s, 14); },
          [this] { return CARDGAME_stepYesNo(battle(), screen()); });
    until(200);
    EXPECT_EQ(2, result);
    EXPECT_EQ(0, screen()->message.state);  // never asked
    EXPECT_EQ(0, (int)std::count(sounds.begin(), sounds.end(), 0x40019));
}

TEST_F(CardSteps, AQuestionMovesItsMessageWithL1OrR1Alone) {
    enterMatch();
    hand({3});  // kind 4: playable before and after the put-out
    battle()->phase = CARD_PHASE_PLAYS_AFTER;
    start([](CardBattle* b, CardScreen* s) { CARDGAME_startQuestion(b, s, 14); },
          [this] { return CARDGAME_stepYesNo(battle(), screen()); });
    run(60);
    CardScreen* s = screen();
    ASSERT_EQ(2, s->message.state);
    EXPECT_EQ(2, s->message.prompt);
    EXPECT_EQ(0, s->message.choice);
    padHeld = PAD_R1;
    press(PAD_L1);  // both: nothing
    padHeld = 0;
    EXPECT_EQ(2, s->message.state);
    press(PAD_L1);
    run(20);
    EXPECT_EQ(2, s->message.place);
    EXPECT_EQ(2, s->message.state);
    press(PAD_R1);
    run(20);
    EXPECT_EQ(0, s->message.place);
    press(PAD_DOWN);
    EXPECT_EQ(1, s->message.choice);
    press(PAD_DOWN);
    press(PAD_CIRCLE);
    until(80);
    EXPECT_EQ(1, result);
}

TEST_F(CardSteps, TheTallyCountsInStepsAndEndsOnTheTotals) {
    enterMatch();
    CardBattle* b = battle();
    b->sides[0].pile.apTotal = 150;
    b->sides[0].pile.hpTotal = 30;
    b->sides[1].pile.apTotal = 0;
    b->sides[1].pile.hpTotal = 61;
    std::vector<int32_t> shown;
    start([](CardBattle* bb, CardScreen* s) { CARDGAME_startPanelsStep(bb, s); },
          [this] { return CARDGAME_stepTally(battle(), screen()); });
    onFrame = [&] {
        if (battle()->effectStep.state >= 3) shown.push_back(screen()->panels[0].apTotal);
    };
    run(140);
    ASSERT_GE(shown.size(), 63u);
    // No table cards: counting starts at once, 2 a frame for 150.
    EXPECT_EQ(2, shown[1]);
    EXPECT_EQ(122, shown[61]);
    EXPECT_EQ(150, shown[62]);  // the 62nd frame sets every counter to its total
    EXPECT_EQ(150, screen()->panels[0].apTotal);
    EXPECT_EQ(30, screen()->panels[0].hpTotal);
    EXPECT_EQ(61, screen()->panels[1].hpTotal);
    EXPECT_EQ(4, b->effectStep.state);
    press(PAD_CROSS);  // skips the pause
    until(40);
    EXPECT_EQ(1, result);
}

TEST_F(CardSteps, TheTallyTurnsTheOpponentsCardsEverySixFrames) {
    enterMatch();
    CardBattle* b = battle();
    b->players[0].slotCount = 2;
    b->players[1].slotCount = 3;
    std::vector<int> flips;
    start([](CardBattle* bb, CardScreen* s) { CARDGAME_startPanelsStep(bb, s); },
          [this] { return CARDGAME_stepTally(battle(), screen()); });
    int revealStart = -1, frame = 0;
    onFrame = [&] {
        frame++;
        if (revealStart < 0 && battle()->effectStep.state == 2) revealStart = frame;
        for (int i = 6; i < 9; i++)
            if (screen()->sprites[i].state == 4 && screen()->sprites[i].time == 1) flips.push_back(frame - revealStart);
    };
    run(120);
    EXPECT_EQ((std::vector<int>{7, 13, 19}), flips);
}

TEST_F(CardSteps, TheFirstPlayerDrawDependsOnTheRandomBitAndThePick) {
    struct Case {
        int32_t bit;  // sprite showing slot 88
        bool moveRight;
        int32_t choice;
    } cases[] = {{0, false, 1}, {0, true, 0}, {1, false, 0}, {1, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bit * 2 + c.moveRight);
        reset();
        static int32_t bit;
        static int32_t (*realNext)();
        bit = c.bit;
        realNext = RANDOM.next;
        RANDOM.next = []() -> int32_t { return bit; };
        enterMatch();
        start([](CardBattle* b, CardScreen* s) { CARDGAME_startFirstPick(b, s); },
              [this] { return CARDGAME_drawFirstPlayer(battle(), screen()); });
        run(2);
        EXPECT_EQ(2, screen()->sprites[0].visible);
        EXPECT_EQ(c.bit == 0 ? CARD_SLOT_COIN_B : CARD_SLOT_COIN_A, screen()->sprites[0].index);
        run(25);
        if (c.moveRight) press(PAD_RIGHT);
        run(3);
        press(PAD_CIRCLE);
        until(300);
        RANDOM.next = realNext;
        EXPECT_EQ(1, result);
        EXPECT_EQ(c.choice, battle()->effectStep.choice);
    }
}

// The builder gives card number n colour 1 + n % 6, n % 7 points and kind 16
// when n is a multiple of 3: number 6 is a table card of colour 1 with 6
// points, number 9 one of colour 4 with 2 points.
TEST_F(CardSteps, HandPicksPayPointsAndUnpicksGiveThemBack) {
    enterMatch();
    CardBattle* b = battle();
    b->phase = CARD_PHASE_PUT_OUT;
    hand({5, 8, 5, 8, 5, 8, 5, 8});
    CardPile& p = b->sides[0].pile;
    for (int k = 0; k < 5; k++) p.points[k] = 40;
    b->effectStep.id = 154;
    start([&](CardBattle* bb, CardScreen* s) { CARDGAME_startHandPick(bb, s, &bb->sides[0].pile); },
          [&] { return CARDGAME_stepChooseCards(battle(), screen(), &battle()->sides[0].pile) + 1; });
    run(60);
    ASSERT_EQ(3, b->effectStep.state);
    CardScreen* s = screen();
    press(PAD_CIRCLE);  // picks card 0; it blinks, then the hand is flagged again
    run(12);
    EXPECT_EQ(34, p.points[0]);
    EXPECT_EQ(34, s->panels[0].points[0]);
    EXPECT_EQ(1, b->effectStep.count);
    press(PAD_CIRCLE);  // unpicks it
    run(3);
    EXPECT_EQ(40, p.points[0]);
    EXPECT_EQ(40, s->panels[0].points[0]);
    EXPECT_EQ(0, b->effectStep.count);
    // Six picks, then the confirmation follows at once.
    for (int i = 0; i < 6; i++) {
        press(PAD_CIRCLE);
        run(12);
        if (i < 5) {
            press(PAD_RIGHT);
            run(2);
        }
    }
    EXPECT_EQ(6, b->effectStep.count);
    EXPECT_EQ(40 - 3 * 6, p.points[0]);
    EXPECT_EQ(40 - 3 * 2, p.points[3]);
    run(25);
    EXPECT_EQ(7, b->effectStep.state);
    EXPECT_EQ(2, s->message.place);
    press(PAD_CIRCLE);  // yes
    until(100);
    EXPECT_EQ(2, result);  // 1 + 1: the picks confirmed
}

TEST_F(CardSteps, LeftOnTheFirstCardAndRightOnTheLastDoNothing) {
    enterMatch();
    CardBattle* b = battle();
    b->phase = CARD_PHASE_PLAYS_AFTER;
    hand({3, 0});  // kinds 4 and 1: both may be played after the put-out
    b->effectStep.id = 153;
    start([&](CardBattle* bb, CardScreen* s) { CARDGAME_startHandPick(bb, s, &bb->sides[0].pile); },
          [&] { return CARDGAME_stepChooseCards(battle(), screen(), &battle()->sides[0].pile) + 1; });
    run(60);
    sounds.clear();
    press(PAD_LEFT);
    EXPECT_EQ(0, b->effectStep.cursor);
    press(PAD_RIGHT);
    press(PAD_RIGHT);
    EXPECT_EQ(1, b->effectStep.cursor);
    EXPECT_EQ(1, (int)std::count(sounds.begin(), sounds.end(), 0x4001B));
    EXPECT_EQ(92 * 256, screen()->sprites[1].y);
    press(PAD_CIRCLE);
    until(100);
    EXPECT_EQ(2, result);
    EXPECT_EQ(1, b->effectStep.choice);
    EXPECT_EQ(0, b->effectStep.id);
}

}  // namespace
