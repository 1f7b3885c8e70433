// Play checks and the battle's sorts in the running program: synthetic card
// records (served as added cards) in a match entered through the main loop.
#include "cardgame/card_battle.h"

#include "card_battle_run.h"
#include "engine/card_drawer.h"
#include "fixtures/added_cards.h"

#include <gtest/gtest.h>

namespace {

// Card ids 400-407 (numbers 401-408).
enum {
    TABLE_C3_P4 = 400,
    TABLE_C6_FREE = 401,
    TABLE_C6_P2 = 402,
    KIND1 = 403,
    KIND4 = 404,
    KIND15 = 405,
    KIND5_C5 = 406,
    TABLE_C1 = 407,
};


void setCheckedCard(int32_t id, uint8_t kind, uint8_t color, uint8_t points) {
    CardImage& c = *addedCard(id + 1);
    c = CardImage{};
    c.kind = kind;
    c.color = color;
    c.points = points;
}

class CardPlayChecks : public qzktest::CardBattleRun {
  protected:
    void SetUp() override {
        CardBattleRun::SetUp();
        addedCardsInstall(408);
        setCheckedCard(TABLE_C3_P4, 16, 3, 4);
        setCheckedCard(TABLE_C6_FREE, 16, 6, 0);
        setCheckedCard(TABLE_C6_P2, 16, 6, 2);
        setCheckedCard(KIND1, 1, 2, 0);
        setCheckedCard(KIND4, 4, 2, 0);
        setCheckedCard(KIND15, 15, 2, 0);
        setCheckedCard(KIND5_C5, 5, 5, 0);
        setCheckedCard(TABLE_C1, 16, 1, 0);
        enterMatch();
        CardBattle* b = battle();
        // Image slot n holds card id 400 + n for the eight synthetic cards.
        for (int32_t i = 0; i < 8; i++) b->cards[i] = (int16_t)(400 + i);
    }
    void TearDown() override {
        addedCardsClear();
        CardBattleRun::TearDown();
    }

    static int16_t slotOf(int32_t id) { return (int16_t)(id - 400); }

    void fill(CardPile& p, std::vector<int32_t> hand) {
        p.handCount = (int16_t)hand.size();
        for (size_t i = 0; i < hand.size(); i++) p.hand[i] = slotOf(hand[i]);
    }
    void row(int32_t side, std::vector<std::pair<int32_t, uint8_t>> cardsAndOrders) {
        CardPlayer& r = battle()->players[side];
        r.slotCount = (uint8_t)cardsAndOrders.size();
        for (size_t i = 0; i < cardsAndOrders.size(); i++) {
            r.slots[i] = CardSlot{};
            r.slots[i].card = slotOf(cardsAndOrders[i].first);
            r.slots[i].order = cardsAndOrders[i].second;
        }
    }
    void play(int32_t side, uint8_t targetKind, uint8_t target) {
        CardRecord& r = battle()->record;
        r.playCount = 1;
        r.plays[0] = CardPlay{slotOf(KIND1), 0, (uint8_t)side, targetKind, target};
    }
    int32_t check(int32_t condition) { return CARDGAME_checkPlayCondition(battle(), screen(), condition); }
};

TEST_F(CardPlayChecks, ThePhaseAndThePointsDecideWhatMayBeChosen) {
    struct Case {
        uint8_t phase;
        int32_t id;
        uint8_t points;  // of every colour
        int32_t expected;
    } cases[] = {
        {CARD_PHASE_PUT_OUT, TABLE_C3_P4, 4, 1},      {CARD_PHASE_PUT_OUT, TABLE_C3_P4, 3, 0},
        {CARD_PHASE_PUT_OUT, TABLE_C6_FREE, 0, 1},    {CARD_PHASE_PUT_OUT, TABLE_C6_P2, 99, 0},
        {CARD_PHASE_PUT_OUT, KIND1, 99, 0},           {CARD_PHASE_PLAYS_BEFORE, KIND1, 99, 0},
        {CARD_PHASE_PLAYS_AFTER, KIND1, 0, 1},        {CARD_PHASE_PLAYS_BEFORE, KIND4, 0, 1},
        {CARD_PHASE_PLAYS_AFTER, KIND15, 99, 0},      {CARD_PHASE_PLAYS_AFTER, TABLE_C3_P4, 99, 0},
        {CARD_PHASE_FIRST_PICK, KIND4, 99, 0},
    };
    CardBattle* b = battle();
    for (const Case& c : cases) {
        b->phase = c.phase;
        uint8_t points[5] = {c.points, c.points, c.points, c.points, c.points};
        EXPECT_EQ(c.expected, CARDGAME_canPlayCard(b, points, slotOf(c.id))) << (int)c.phase << " " << c.id;
    }
    b->phase = CARD_PHASE_PUT_OUT;
    uint8_t colourThree[5] = {0, 0, 4, 0, 0};
    EXPECT_EQ(1, CARDGAME_canPlayCard(b, colourThree, slotOf(TABLE_C3_P4)));
    EXPECT_EQ(0, CARDGAME_canPlayCard(b, colourThree, 300));  // no image slot
}

TEST_F(CardPlayChecks, PlayConditionsLookAtThePlayingSideAndTheOther) {
    CardBattle* b = battle();
    CardPile& own = b->sides[1].pile;  // the opponent plays
    CardPile& other = b->sides[0].pile;
    play(1, 0, 0);
    fill(other, {});
    EXPECT_EQ(1, check(1));
    EXPECT_EQ(1, check(2));
    EXPECT_EQ(1, check(3));  // an empty hand fails as all of colour 5
    fill(other, {KIND5_C5, KIND5_C5});
    EXPECT_EQ(0, check(1));
    EXPECT_EQ(1, check(3));
    fill(other, {KIND5_C5, TABLE_C3_P4});
    EXPECT_EQ(0, check(3));
    EXPECT_EQ(1, check(2));
    fill(other, {KIND5_C5, TABLE_C6_P2});
    EXPECT_EQ(0, check(2));

    own.discardCount = 0;
    EXPECT_EQ(1, check(4));
    own.discardCount = 1;
    EXPECT_EQ(0, check(4));
    own.deckCount = 0;
    other.deckCount = 3;
    EXPECT_EQ(1, check(5));
    EXPECT_EQ(0, check(6));
    other.deckCount = 0;
    EXPECT_EQ(1, check(6));

    own.deckTop = 37;
    own.deck[37] = slotOf(KIND1), own.deck[38] = slotOf(KIND4), own.deck[39] = slotOf(KIND1);
    own.deck[0] = slotOf(TABLE_C1);  // below the top: already drawn
    EXPECT_EQ(1, check(7));
    EXPECT_EQ(0, check(8));
    own.deck[38] = slotOf(TABLE_C1);
    EXPECT_EQ(0, check(7));
    own.deck[37] = own.deck[39] = slotOf(TABLE_C3_P4);
    EXPECT_EQ(1, check(8));
    own.deckTop = 40;  // empty
    EXPECT_EQ(1, check(7));
    EXPECT_EQ(1, check(8));

    for (int32_t c : {0, 12, 131, 255}) EXPECT_EQ(0, check(c)) << c;
}

// Conditions 7 and 8 look at the playing side's deck from its top to its
// last card: one card unlike the rest counts at the top and at position 39,
// and not one place above the top, already drawn.
TEST_F(CardPlayChecks, ConditionsSevenAndEightSeeTheDeckFromItsTopToItsLastCard) {
    CardBattle* b = battle();
    CardPile& own = b->sides[0].pile;  // the player plays
    play(0, 0, 0);
    const struct {
        int16_t top;
        int32_t odd;  // the one position holding a card unlike the others
        bool oddIsTable;
        int32_t seven, eight;
    } cases[] = {
        {30, 39, true, 0, 0},  {30, 30, true, 0, 0},  {30, 29, true, 1, 0},  {30, 39, false, 0, 0},
        {30, 30, false, 0, 0}, {30, 29, false, 0, 1}, {39, 39, true, 0, 1},  {39, 39, false, 1, 0},
        {39, 38, true, 1, 0},  {39, 38, false, 0, 1}, {40, 39, true, 1, 1},  {40, 39, false, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "top " << c.top << ", a " << (c.oddIsTable ? "" : "non-") << "table card at "
                                        << c.odd);
        own.deckTop = c.top;
        own.deckCount = (int16_t)(CARD_DECK_SIZE - c.top);
        for (int32_t i = 0; i < CARD_DECK_SIZE; i++)
            own.deck[i] = slotOf((i == c.odd) == c.oddIsTable ? TABLE_C1 : KIND1);
        EXPECT_EQ(c.seven, check(7));
        EXPECT_EQ(c.eight, check(8));
    }
}

TEST_F(CardPlayChecks, TargetsAreFoundByOrderByRowFromThePlayerAndByColour) {
    CardBattle* b = battle();
    row(0, {{TABLE_C1, 4}, {TABLE_C1, 9}});
    row(1, {{TABLE_C1, 2}});
    for (int32_t i = 0; i < 12; i++) b->effectStep.marked[i] = 1;
    play(0, 0, 2);
    EXPECT_EQ(0, check(9));
    // The search looked at positions 0-6: the player's six, then the first
    // of the opponent's row, where it found order 2.
    for (int32_t i = 0; i < 12; i++) EXPECT_EQ(i <= 6 ? 0 : 1, b->effectStep.marked[i]) << i;
    play(0, 0, 5);
    EXPECT_EQ(1, check(9));

    // Kinds 1 and 2 count from the side that plays.
    row(0, {});
    play(1, 1, 0);
    EXPECT_EQ(0, check(10));
    play(1, 2, 0);
    EXPECT_EQ(1, check(10));
    play(0, 2, 0);
    EXPECT_EQ(0, check(10));
    play(0, 4, 0);  // colour not 1: every card is of colour 1
    EXPECT_EQ(1, check(10));
    row(0, {{TABLE_C3_P4, 7}});
    EXPECT_EQ(0, check(10));
    play(0, 6, 0);  // colour 3
    EXPECT_EQ(0, check(10));
    play(0, 8, 0);  // colour 6
    EXPECT_EQ(1, check(10));
    play(0, 0, 7);  // kind 0 always fails here
    EXPECT_EQ(1, check(10));

    fill(b->sides[0].pile, {KIND4, KIND15});
    play(0, 0, (uint8_t)slotOf(KIND15));
    EXPECT_EQ(0, check(11));
    play(0, 0, (uint8_t)slotOf(KIND1));
    EXPECT_EQ(1, check(11));
    b->record.playCount = 0;  // nothing played: nothing can take effect
    EXPECT_EQ(1, check(0));
}

TEST_F(CardPlayChecks, ExchangeSortsOrderByCardIdAndCarryTheirCompanions) {
    CardBattle* b = battle();
    int16_t list[6] = {5, 2, 7, 2, 0, 4};  // ids 405, 402, 407, 402, 400, 404
    for (int32_t i = 0; i < 6; i++) {
        b->opponentDraws[i] = CardDraw{(uint8_t)(10 + i), (uint8_t)i};
        b->effectStep.eligible[i] = (int8_t)(20 + i);
    }
    b->sortCards(b, list, 6 << 16 | 1, 1 | 2);  // from index 1
    // Index 0 is outside the range; two equal cards are never exchanged.
    EXPECT_EQ((std::vector<int16_t>{5, 0, 2, 2, 4, 7}), std::vector<int16_t>(list, list + 6));
    std::vector<int32_t> orders, eligible;
    for (int32_t i = 0; i < 6; i++) orders.push_back(b->opponentDraws[i].order), eligible.push_back(b->effectStep.eligible[i]);
    // The exchanges (1,4), (2,3), (3,4), (4,5) move the draw entries at the
    // same positions and the eligible marks one place lower (index - first).
    EXPECT_EQ((std::vector<int32_t>{10, 14, 13, 11, 15, 12}), orders);
    EXPECT_EQ((std::vector<int32_t>{23, 22, 20, 24, 21, 25}), eligible);
}

TEST_F(CardPlayChecks, TheOpponentsHandSortsByKindThenPriority) {
    CardBattle* b = battle();
    CardPile& p = b->sides[1].pile;
    const CardPlan plans[5] = {{3, 0, 505}, {1, 0, 410}, {3, 0, 501}, {0, 0, 0}, {1, 1, 402}};
    for (int32_t i = 0; i < 5; i++) b->opponentPlans[i] = plans[i];
    p.handCount = 6;
    const int16_t hand[6] = {40, 41, 42, 43, 44, 3};  // slot 3 is the player's card: no plan
    std::copy(hand, hand + 6, p.hand);
    CARDGAME_sortOpponentHand(b);
    EXPECT_EQ((std::vector<int16_t>{43, 3, 44, 41, 42, 40}), std::vector<int16_t>(p.hand, p.hand + 6));
}

TEST_F(CardPlayChecks, ADeckSearchRestoresTheFileOrderAndMovesTheChoiceToTheReserve) {
    CardBattle* b = battle();
    CardPile& p = b->sides[1].pile;
    p.deckTop = 30;
    for (int32_t i = 0; i < 40; i++) {
        p.deck[i] = (int16_t)(40 + i);
        b->opponentDraws[i] = CardDraw{(uint8_t)i, 1};
    }
    std::swap(p.deck[31], p.deck[35]);
    std::swap(b->opponentDraws[31], b->opponentDraws[35]);
    b->reserveStart = 38;
    b->effectStep.choice = 32;
    CARDGAME_sortOpponentCards(b);
    EXPECT_EQ(38, b->effectStep.choice);
    EXPECT_EQ(78, p.deck[32]);
    EXPECT_EQ(72, p.deck[38]);
    EXPECT_EQ(71, p.deck[31]);
    EXPECT_EQ(75, p.deck[35]);
    // Nothing chosen, or no reserve: the order is restored, nothing moves.
    for (int32_t choice : {-1, 29}) {
        b->effectStep.choice = choice;
        CARDGAME_sortOpponentCards(b);
        EXPECT_EQ(choice, b->effectStep.choice);
    }
    b->reserveStart = 40;
    b->effectStep.choice = 33;
    CARDGAME_sortOpponentCards(b);
    EXPECT_EQ(33, b->effectStep.choice);
    for (int32_t i = 30; i < 40; i++) EXPECT_EQ(i, b->opponentDraws[i].order);
}

}  // namespace

namespace {


TEST(CardEffects, FieldsComeFromTheTableForOptionCardsAndFromTheModsForAddedCards) {
    addedCardsInstall(400, {400});
    *addedEffect(400) = CardEffect{18, 3, 52, 2, {175, 9, 4}};
    addedEffect(400)->script[39] = 77;
    struct Case {
        int32_t id;
        uint32_t field;
        int32_t offset;
        int32_t expected;
    } cases[] = {
        {6, 0, 0, 146},   {6, 1, 0, 10},    {6, 2, 0, 47},    {6, 3, 0, 5},    {6, 4, 15, 17},  {6, 4, 16, 6},
        {36, 4, 31, 17},  {36, 4, 32, 0},   {6, 4, 40, 0},    {6, 4, -1, 0},   {6, 5, 0, 0},
        {60, 0, 0, 0},    {315, 4, 0, 0},   {-1, 0, 0, 0},    {399, 0, 0, 18}, {399, 3, 0, 2},
        {399, 4, 0, 175}, {399, 9, 1, 9},   {399, 4, 39, 77}, {399, 4, 40, 0}, {398, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CARDGAME_getEffectField(c.id, c.field, c.offset)) << c.id << " " << c.field << " " << c.offset;
    addedCardsClear();
}

}  // namespace
