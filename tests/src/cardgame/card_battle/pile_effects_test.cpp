// Pile effects in the running program: a match entered through the main loop
// and held, its piles set by each case, and one effect step run by the step
// machine frame by frame until it hands back to the script; the piles, the
// colour values, the computer's draw plan and the frames taken are checked.
#include "cardgame/card_battle.h"

#include <algorithm>
#include <string>
#include <vector>

#include "card_battle_run.h"
#include "engine/card_drawer.h"
#include "engine/pad.h"
#include "fixtures/added_cards.h"

#include <gtest/gtest.h>

namespace {

// An image slot past the 80 that SetUp fills for the two decks, so the played card can't be
// mistaken for a card of a pile.
enum { PILE_PLAYED = 120 };

// Table cards of numbers 401-406 have colours 1-6.
struct {
    // A card's number is its id plus one: index 0 is number 401, the card that b->cards holds as
    // id 400.
    CardImage& operator[](int i) const { return *addedCard(401 + i); }
} gPileCards;

// Fixture that runs one effect step at a time. step() starts it and pumps frames, while the
// runAnswer hook advances the battle and notices the end. Piles are set straight in the battle's
// memory, and effectStep is shared between calls, so marks made by one step can feed the next.
class CardPileEffects : public qzktest::CardBattleRun {
  protected:
    // Drives the button rhythm in step(). It is not reset between steps, so a step may begin on
    // either a pressed or a released frame.
    int32_t frame = 0;
    // True from the start of a step until the battle leaves CARD_RUN_STEP; both the hook and the
    // frame loop stop on it.
    bool stepping = false;
    int32_t frames = 0;

    void SetUp() override {
        CardBattleRun::SetUp();
        addedCardsInstall(406);
        for (int i = 0; i < 6; i++) {
            gPileCards[i] = CardImage{};
            gPileCards[i].color = (uint8_t)(i + 1);
            gPileCards[i].kind = 16;
        }
        enterMatch();
        CardBattle* b = battle();
        // Image slot k of either deck holds a card of colour k % 6 + 1.
        for (int32_t k = 0; k < 2 * CARD_DECK_SIZE; k++) b->cards[k] = (int16_t)(400 + k % 6);
        // Hands, discards and colour values start empty on both sides. The deck order and counts
        // stay as the match left them, so a case that depends on them calls deck() first.
        for (CardSide& side : b->sides) {
            CardPile& p = side.pile;
            p.handCount = p.discardCount = 0;
            std::fill(p.points, p.points + 5, 0);
        }
    }
    void TearDown() override {
        addedCardsClear();
        CardBattleRun::TearDown();
    }

    CardPile& pile(int32_t side) { return battle()->sides[side].pile; }

    // A deck of `count` cards: side's image slots from 40 - count on.
    void deck(int32_t side, int32_t count) {
        // With count 10 the top is 30 and positions 30-39 are live. The positions before the top
        // are filled too, as cards already drawn; on side 1 position 32 holds slot 72.
        CardPile& p = pile(side);
        p.deckTop = (int16_t)(CARD_DECK_SIZE - count);
        p.deckCount = (int16_t)count;
        for (int32_t i = 0; i < CARD_DECK_SIZE; i++) p.deck[i] = (int16_t)(side * CARD_DECK_SIZE + i);
    }
    void hand(int32_t side, std::vector<int16_t> slots) {
        CardPile& p = pile(side);
        p.handCount = (int16_t)slots.size();
        std::copy(slots.begin(), slots.end(), p.hand);
    }
    void discards(int32_t side, std::vector<int16_t> slots) {
        CardPile& p = pile(side);
        p.discardCount = (int16_t)slots.size();
        std::copy(slots.begin(), slots.end(), p.discards);
    }
    std::vector<int16_t> handOf(int32_t side) { return {pile(side).hand, pile(side).hand + pile(side).handCount}; }
    std::vector<int16_t> discardsOf(int32_t side) {
        return {pile(side).discards, pile(side).discards + pile(side).discardCount};
    }
    // Reads from the top to position 39 without using deckCount, so cases check the count
    // separately.
    std::vector<int16_t> deckOf(int32_t side) { return {pile(side).deck + pile(side).deckTop, pile(side).deck + 40}; }

    // Runs step `id` for a play of `side`; the number of frames it took, -1
    // when it does not end.
    int32_t step(int32_t id, int32_t side, int32_t choice = 0) {
        CardBattle* b = battle();
        // A play is made up only when none is recorded, and otherwise `side` is ignored. A case
        // that changes sides must therefore set playCount to 0 first, and a case with plays of its
        // own fills the record beforehand.
        if (b->record.playCount < 1) {
            b->record.playCount = 1;
            b->record.plays[0] = CardPlay{PILE_PLAYED, 0, (uint8_t)side, 9, 0};
        }
        // Written on every call, so a choice left by an earlier step is lost unless the caller
        // passes it in again.
        b->effectStep.choice = choice;
        CARDGAME_runStep(b, id);
        frames = 0;
        stepping = true;
        runAnswer = [this](CardBattle* bb, CardBattleItems* it) -> int32_t {
            // Once the step has ended the battle is no longer advanced, so the script can't go on
            // and change the piles before the case checks them.
            if (!stepping) return 0;
            CARDGAME_runBattle(bb, it);
            frames++;
            // The frame on which the step hands back is already counted, which is where the + 1 in
            // the expected frame counts comes from.
            if (bb->run != CARD_RUN_STEP) stepping = false;
            return 0;
        };
        // The limit keeps a step that never ends from hanging the run; stepping is then still true
        // and the result is -1.
        for (int i = 0; i < 5000 && stepping; i++) {
            // Circle is down on even counts and up on odd ones, so a step that waits for a press
            // sees new presses rather than one held button.
            padPressed = (frame++ & 1) ? 0 : PAD_CIRCLE;
            run(1);
        }
        padPressed = 0;
        runAnswer = nullptr;
        return stepping ? -1 : frames;
    }
};

TEST_F(CardPileEffects, AHandIsCountedIntoTheDiscardsOneCardEverySevenFrames) {
    CardBattle* b = battle();
    hand(0, {});
    discards(0, {5});
    EXPECT_EQ(8, step(73, 0));  // one tick of 7 frames, then the end
    EXPECT_EQ((std::vector<int16_t>{5}), discardsOf(0));
    EXPECT_EQ(0, screen()->panels[0].handCount);
    hand(1, {41, 42, 43});
    // Without this the play of side 0 would stay in the record and the step would not run for side
    // 1.
    b->record.playCount = 0;
    // Three cards take three ticks of 7 frames and a fourth tick finds the hand empty: 4 * 7 + 1 =
    // 29 frames.
    EXPECT_EQ(4 * 7 + 1, step(73, 1));
    EXPECT_EQ((std::vector<int16_t>{41, 42, 43}), discardsOf(1));
    EXPECT_EQ(0, pile(1).handCount);
}

TEST_F(CardPileEffects, ColourValuesChangeOneUnitACycleWithinZeroTo99) {
    // One unit takes 31 frames. A raise by two from 98 still runs both cycles (63 frames) though
    // the second adds nothing, while a lowering from 1 ends after the cycle that reaches 0 (32
    // frames).
    struct Case {
        const char* name;
        int32_t id, side, colour, before, after, frames;
    } cases[] = {
        {"33 raises colour 3 by two; the second raise is lost at 99", 33, 0, 2, 98, 99, 2 * 31 + 1},
        {"30 raises colour 1 by one", 30, 1, 0, 7, 8, 31 + 1},
        {"36 lowers the other side's colour 1 by two; it stops at 0", 36, 1, 0, 1, 0, 31 + 1},
        {"40 lowers the other side's colour 5 by two", 40, 0, 4, 9, 7, 2 * 31 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        battle()->record.playCount = 0;
        // Of the steps listed, those from 36 on act on the opponent of the side that plays; the
        // lower ones act on the player of the card.
        const int32_t changed = c.id >= 36 ? c.side ^ 1 : c.side;
        pile(changed).points[c.colour] = (uint8_t)c.before;
        // The same colour on the side that should not change gets a value away from both limits,
        // so a change in either direction would show.
        pile(changed ^ 1).points[c.colour] = 50;
        EXPECT_EQ(c.frames, step(c.id, c.side));
        EXPECT_EQ(c.after, pile(changed).points[c.colour]);
        EXPECT_EQ(50, pile(changed ^ 1).points[c.colour]);
    }
}

TEST_F(CardPileEffects, ADrainLowersEveryColourValueTogetherUntilAllAreZero) {
    pile(0).points[1] = 3;
    pile(1).points[4] = 1;
    // The largest value sets the length: 3 needs three cycles of 17 frames, 52 with the last one.
    // The value of 1 reaches zero in the first cycle and must stay there.
    EXPECT_EQ(3 * 17 + 1, step(41, 0));
    for (int32_t side = 0; side < 2; side++)
        for (int32_t c = 0; c < 5; c++) EXPECT_EQ(0, pile(side).points[c]);
}

TEST_F(CardPileEffects, TakingAChosenDeckCardShiftsTheCardsAboveItAndAddsAPoint) {
    deck(0, 10);  // positions 30-39
    hand(0, {1});
    // The choice is a deck position, not a count from the top. Taking 33 moves positions 30-32 one
    // place on to 31-33, and the top becomes 31.
    ASSERT_GT(step(66, 0, 33), 0);
    EXPECT_EQ((std::vector<int16_t>{1, 33}), handOf(0));
    EXPECT_EQ(31, pile(0).deckTop);
    EXPECT_EQ(9, pile(0).deckCount);
    EXPECT_EQ((std::vector<int16_t>{30, 31, 32, 34, 35, 36, 37, 38, 39}), deckOf(0));
    EXPECT_EQ(1, pile(0).points[33 % 6]);  // slot 33 is of colour 4
    // From the discards (slot 3, colour 4 again): no point.
    discards(0, {2, 3, 4});
    ASSERT_GT(step(67, 0, 1), 0);
    EXPECT_EQ((std::vector<int16_t>{1, 33, 3}), handOf(0));
    EXPECT_EQ((std::vector<int16_t>{2, 4}), discardsOf(0));
    // Slot 3 has the same colour as slot 33, so a point wrongly given for the discard would make
    // this 2.
    EXPECT_EQ(1, pile(0).points[3]);
}

TEST_F(CardPileEffects, TheComputersDeckTakesItsDrawPlanAlong) {
    CardBattle* b = battle();
    // drawEnd is the position after the last card due, and reserveStart the first of the reserve.
    // Taking 32 leaves both, as only cards before it shift. Taking 38 moves both on by one. Taking
    // 35 leaves a gap in group 3, which the last reserve card, slot 79, fills and joins, so the
    // reserve is what gets shorter.
    struct Case {
        const char* name;
        int32_t choice, group;
        std::vector<int16_t> deck;  // positions 30-39 after
        std::vector<uint8_t> groups;
        int32_t drawEnd, reserveStart;
    } cases[] = {
        {"a card due this round", 32, 2, {70, 71, 73, 74, 75, 76, 77, 78, 79}, {2, 2, 2, 3, 3, 3, 7, 7, 7}, 34, 37},
        {"a card of the reserve", 38, 7, {70, 71, 72, 73, 74, 75, 76, 77, 79}, {2, 2, 2, 2, 3, 3, 3, 7, 7}, 35, 38},
        {"a card not due yet", 35, 3, {70, 71, 72, 73, 74, 79, 76, 77, 78}, {2, 2, 2, 2, 3, 3, 3, 7, 7}, 35, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deck(1, 10);
        hand(1, {});
        const uint8_t groups[10] = {2, 2, 2, 2, 3, 3, 3, 7, 7, 7};
        // The order values start out reversed, so finding each equal to its position afterwards
        // shows that the step numbered them anew. Group 1 marks the positions before the top.
        for (int32_t i = 0; i < CARD_DECK_SIZE; i++) b->opponentDraws[i] = CardDraw{(uint8_t)(40 - i), (uint8_t)(i < 30 ? 1 : groups[i - 30])};
        b->opponentDraws[c.choice].group = (uint8_t)c.group;
        b->drawEnd = 34;
        b->reserveStart = 37;
        b->record.playCount = 0;
        ASSERT_GT(step(66, 1, c.choice), 0);
        EXPECT_EQ((std::vector<int16_t>{(int16_t)(40 + c.choice)}), handOf(1));
        EXPECT_EQ(c.deck, deckOf(1));
        std::vector<uint8_t> seen;
        // Starts at 31 because one card has left the deck of ten and its top has moved on from 30.
        for (int32_t i = 31; i < 40; i++) seen.push_back(b->opponentDraws[i].group);
        EXPECT_EQ(c.groups, seen);
        for (int32_t i = 0; i < CARD_DECK_SIZE; i++) EXPECT_EQ(i, b->opponentDraws[i].order) << i;
        EXPECT_EQ(c.drawEnd, b->drawEnd);
        EXPECT_EQ(c.reserveStart, b->reserveStart);
    }
}

TEST_F(CardPileEffects, DrawLimitsStayWithinTheDeck) {
    CardBattle* b = battle();
    deck(1, 5);
    for (int32_t i = 0; i < CARD_DECK_SIZE; i++) b->opponentDraws[i] = CardDraw{(uint8_t)i, 7};
    // Equal to the top, so no card is due. When the top moves on to 36 the limit must follow, or
    // it would point at a drawn card.
    b->drawEnd = 35;
    b->reserveStart = 40;  // no reserve: a taken card must not push it past the deck
    ASSERT_GT(step(66, 1, 39), 0);
    EXPECT_EQ(36, pile(1).deckTop);
    EXPECT_EQ(40, b->reserveStart);
    EXPECT_EQ(36, b->drawEnd);
    // Returning cards below the limits keeps them at the new top or below.
    b->drawEnd = b->reserveStart = 36;
    // Six cards take the top from 36 back to 30, and both limits have to come down with it.
    discards(1, {1, 2, 3, 4, 5, 6});
    b->record.playCount = 0;
    ASSERT_GT(step(68, 1), 0);
    EXPECT_EQ(30, pile(1).deckTop);
    EXPECT_EQ(30, b->drawEnd);
    EXPECT_EQ(30, b->reserveStart);
}

TEST_F(CardPileEffects, DiscardsGoBackShuffledForThePlayerAndToTheBottomForTheComputer) {
    CardBattle* b = battle();
    deck(0, 5);
    discards(0, {1, 2, 3});
    ASSERT_GT(step(68, 0), 0);
    EXPECT_EQ(32, pile(0).deckTop);
    EXPECT_EQ(8, pile(0).deckCount);
    EXPECT_EQ(0, pile(0).discardCount);
    std::vector<int16_t> d = deckOf(0);
    // The player's deck is shuffled, so its order can't be predicted; sorting leaves only the
    // question of which cards are there.
    std::sort(d.begin(), d.end());
    EXPECT_EQ((std::vector<int16_t>{1, 2, 3, 35, 36, 37, 38, 39}), d);

    deck(1, 5);
    for (int32_t i = 0; i < CARD_DECK_SIZE; i++) b->opponentDraws[i] = CardDraw{(uint8_t)i, 2};
    b->drawEnd = 40;
    b->reserveStart = 40;
    discards(1, {41, 42, 43});
    b->record.playCount = 0;
    ASSERT_GT(step(68, 1), 0);
    // The five old cards move up from positions 35-39 to 32-36 and the discards follow in reverse,
    // the last discarded first. They join the reserve as group 7, so both limits drop from 40 to
    // 37.
    EXPECT_EQ((std::vector<int16_t>{75, 76, 77, 78, 79, 43, 42, 41}), deckOf(1));
    for (int32_t i = 32; i < 40; i++) EXPECT_EQ(i < 37 ? 2 : 7, b->opponentDraws[i].group) << i;
    for (int32_t i = 0; i < CARD_DECK_SIZE; i++) EXPECT_EQ(i, b->opponentDraws[i].order);
    EXPECT_EQ(37, b->drawEnd);
    EXPECT_EQ(37, b->reserveStart);
}

TEST_F(CardPileEffects, DrawingMoreThanTheDeckHoldsDrawsTheRestAndSaysSo) {
    CardBattle* b = battle();
    deck(0, 1);
    hand(0, {});
    std::vector<int32_t> messages;
    onFrame = [&] {
        // A message stays up for several frames; comparing with the last one noted enters it once.
        if (screen()->message.state == 1 && (messages.empty() || messages.back() != screen()->message.message))
            messages.push_back(screen()->message.message);
    };
    int32_t done = -1;
    // 69 marks two; 72 draws them.
    ASSERT_GT(step(69, 0), 0);
    // One card could be marked where two were asked for. The flag carries the shortage over to
    // step 72, which draws that card and then shows message 53.
    EXPECT_EQ(1, b->effectStep.count);
    EXPECT_EQ(1, b->effectStep.flags);
    done = step(72, 0);
    ASSERT_GT(done, 0);
    EXPECT_EQ((std::vector<int16_t>{39}), handOf(0));
    EXPECT_EQ(0, pile(0).deckCount);
    EXPECT_EQ(40, pile(0).deckTop);
    EXPECT_EQ(1, pile(0).points[39 % 6]);
    EXPECT_EQ((std::vector<int32_t>{53}), messages);
    // Nothing left: message 53 at once.
    messages.clear();
    ASSERT_GT(step(69, 0), 0);
    ASSERT_GT(step(72, 0), 0);
    EXPECT_EQ((std::vector<int16_t>{39}), handOf(0));
    EXPECT_EQ((std::vector<int32_t>{53}), messages);
}

TEST_F(CardPileEffects, TheComputerDrawsTheRoundsGroupFromTheTopAndOthersFromTheBottom) {
    CardBattle* b = battle();
    deck(1, 10);
    hand(1, {});
    b->round = 1;  // group 4 is due
    // Position 32 is of the due group too, but lies behind a card of group 5. The draw from the
    // top stops at 31, so one card comes from the top and the other five from the bottom, 39 down
    // to 35.
    const uint8_t groups[10] = {4, 5, 4, 5, 5, 5, 5, 7, 7, 7};
    for (int32_t i = 0; i < CARD_DECK_SIZE; i++) b->opponentDraws[i] = CardDraw{(uint8_t)i, (uint8_t)(i < 30 ? 1 : groups[i - 30])};
    b->drawEnd = 31;
    b->reserveStart = 37;
    ASSERT_GT(step(71, 1), 0);  // six cards
    std::vector<int32_t> marked;
    for (int32_t i = 0; i < CARD_DECK_SIZE; i++)
        if (b->effectStep.marked[i]) marked.push_back(i);
    EXPECT_EQ((std::vector<int32_t>{30, 35, 36, 37, 38, 39}), marked);
    ASSERT_GT(step(72, 1), 0);
    EXPECT_EQ((std::vector<int16_t>{70, 75, 76, 77, 78, 79}), handOf(1));
    EXPECT_EQ((std::vector<int16_t>{71, 72, 73, 74}), deckOf(1));
    for (int32_t i = 0; i < CARD_DECK_SIZE; i++) EXPECT_EQ(i, b->opponentDraws[i].order);
    // The exact limits are left open here; they only have to stay between the new top, 36, and the
    // end of the deck.
    EXPECT_GE(b->drawEnd, pile(1).deckTop);
    EXPECT_LE(b->reserveStart, 40);
}

TEST_F(CardPileEffects, DiscardingThePreviousPlayClearsTheMarkOfThePlayBelow) {
    CardBattle* b = battle();
    // With three plays recorded, step() adds none. Index 2 is the current play, index 1 the
    // previous one that gets discarded, and index 0 the play below, whose mark must go.
    b->record.playCount = 3;
    b->record.plays[0] = CardPlay{110, 1, 0, 9, 0};
    b->record.plays[1] = CardPlay{PILE_PLAYED + 1, 1, 1, 9, 0};
    b->record.plays[2] = CardPlay{PILE_PLAYED, 0, 0, 9, 0};
    for (int32_t i = 0; i < 15; i++) screen()->sprites[i].marks[1] = 1;
    screen()->addSprite(screen(), 13, 0x8000, 0x6100);  // the previous play
    ASSERT_GT(step(65, 0), 0);
    EXPECT_EQ(0, b->record.plays[0].mark);
    // The card goes to the discards of the side that played it, side 1, although side 0 plays the
    // effect.
    EXPECT_EQ((std::vector<int16_t>{PILE_PLAYED + 1}), discardsOf(1));
    EXPECT_EQ(1, b->prevDiscarded);
    for (int32_t i = 0; i < 15; i++) EXPECT_EQ(0, screen()->sprites[i].marks[1]) << i;
}

TEST_F(CardPileEffects, AChosenCardIsDiscardedFromTheHandOrTheDeck) {
    deck(1, 6);
    hand(1, {41, 42, 43});
    ASSERT_GT(step(62, 0, 1), 0);  // the other side's hand
    EXPECT_EQ((std::vector<int16_t>{41, 43}), handOf(1));
    EXPECT_EQ((std::vector<int16_t>{42}), discardsOf(1));
    battle()->record.playCount = 0;
    // For the deck the choice is a position: six cards start at 34, so 36 is slot 76. For the hand
    // above it was an index from 0.
    ASSERT_GT(step(64, 0, 36), 0);  // the other side's deck
    EXPECT_EQ((std::vector<int16_t>{74, 75, 77, 78, 79}), deckOf(1));
    EXPECT_EQ((std::vector<int16_t>{42, 76}), discardsOf(1));
}

TEST_F(CardPileEffects, AChoiceOutsideItsPileOrAFullHandMovesNothing) {
    // Most choices sit right at an edge: -1 and the count itself for hands and discards, 29 just
    // before a deck top of 30, and 40 just past the last position.
    struct Case {
        int32_t id, choice;
    } cases[] = {{62, -1}, {62, 3}, {63, 5}, {64, 20}, {64, 40}, {66, -1}, {66, 29}, {67, 2}, {67, -1}};
    for (const Case& c : cases) {
        // Step and choice in one number: step 66 with choice 29 shows as 6629, and step 62 with -1
        // as 6199.
        SCOPED_TRACE(c.id * 100 + c.choice);
        deck(0, 10);
        deck(1, 10);
        hand(0, {1, 2});
        hand(1, {41, 42, 43});
        discards(0, {3, 4});
        battle()->record.playCount = 0;
        // A refused choice must still let the step end, or the match would hang on it.
        ASSERT_GT(step(c.id, 0, c.choice), 0);
        EXPECT_EQ((std::vector<int16_t>{1, 2}), handOf(0));
        EXPECT_EQ((std::vector<int16_t>{41, 42, 43}), handOf(1));
        EXPECT_EQ((std::vector<int16_t>{3, 4}), discardsOf(0));
        EXPECT_EQ(0, pile(1).discardCount);
        EXPECT_EQ(10, pile(0).deckCount);
        EXPECT_EQ(10, pile(1).deckCount);
    }
    // A pick in the other's hand that finds nothing (step 74) leaves a
    // choice outside it: the discard after it moves nothing.
    deck(1, 10);
    hand(1, {41, 42});
    battle()->effectStep.eligible[0] = battle()->effectStep.eligible[1] = 0;
    battle()->record.playCount = 0;
    ASSERT_EQ(1, step(74, 0, 1));
    EXPECT_EQ(-1, battle()->effectStep.choice);
    // The -1 has to be handed on explicitly, since the default choice of 0 is a valid index and
    // would discard slot 41.
    ASSERT_GT(step(62, 0, battle()->effectStep.choice), 0);
    EXPECT_EQ((std::vector<int16_t>{41, 42}), handOf(1));
    EXPECT_EQ(0, pile(1).discardCount);

    // A hand of 22 takes no more.
    std::vector<int16_t> full;
    for (int16_t i = 0; i < CARD_HAND_MAX; i++) full.push_back(i);
    hand(0, full);
    deck(0, 10);
    battle()->record.playCount = 0;
    // Position 35 is a valid choice in this deck, so the full hand is the one reason for the
    // refusal.
    ASSERT_GT(step(66, 0, 35), 0);
    EXPECT_EQ(full, handOf(0));
    EXPECT_EQ(10, pile(0).deckCount);
}

// Every card a full hand refuses is told, not only the first; a table card
// whose owner's hand is full stays on the table instead of being dropped.
TEST_F(CardPileEffects, EachRefusedCardIsToldAndStaysWhereItWas) {
    CardBattle* b = battle();
    std::vector<int16_t> full;
    for (int16_t i = 0; i < CARD_HAND_MAX; i++) full.push_back(i);
    hand(0, full);
    deck(0, 10);
    // Counts how often the refusal message occurs in the captured error output.
    auto told = [](const std::string& log) {
        int32_t n = 0;
        for (size_t at = log.find("hand holds no more than 22 cards"); at != std::string::npos;
             at = log.find("hand holds no more than 22 cards", at + 1))
            n++;
        return n;
    };
    testing::internal::CaptureStderr();
    for (int32_t i = 0; i < 2; i++) {
        b->record.playCount = 0;
        ASSERT_GT(step(66, 0, 35 + i), 0);
    }
    b->record.playCount = 0;
    ASSERT_GT(step(69, 0), 0);  // two cards marked
    ASSERT_GT(step(72, 0), 0);  // and both refused
    // Two refusals from the single takes and two from the marked draw.
    EXPECT_EQ(4, told(testing::internal::GetCapturedStderr()));
    EXPECT_EQ(full, handOf(0));
    EXPECT_EQ(10, pile(0).deckCount);

    // Step 78 sends the player's table card back to a full hand: it stays.
    b->players[0].slotCount = 0;
    // Slot 30 is not among the slots 0-21 of the full hand, so it would be noticed if it got in.
    // Card 400 is a table card, as a row needs.
    b->cards[30] = 400;
    b->addCard(b, 0, 30);
    // The draw before used the same marks for deck positions; here they stand for table positions,
    // and 0 is the first card of the player's row.
    for (int8_t& m : b->effectStep.marked) m = 0;
    b->effectStep.marked[0] = 1;
    testing::internal::CaptureStderr();
    ASSERT_GT(step(78, 0), 0);
    ASSERT_GT(step(76, 0), 0);
    // The log covers both steps, so the refusal must be told once in all, not once by each.
    EXPECT_EQ(1, told(testing::internal::GetCapturedStderr()));
    EXPECT_EQ(full, handOf(0));
    ASSERT_EQ(1, b->players[0].slotCount);
    EXPECT_EQ(30, b->players[0].slots[0].card);
}

TEST_F(CardPileEffects, TheKeptCardIsCountedForTheRoundEnd) {
    CardBattle* b = battle();
    b->keptCount = 1;
    ASSERT_EQ(1, step(42, 0));
    EXPECT_EQ(2, b->keptCount);
    // The kept card is stored as its image slot plus one: slot 120 gives 121.
    EXPECT_EQ(PILE_PLAYED + 1, b->keptCard);
}

}  // namespace
