// The computer opponent in the running program: a battle entered through the
// main loop and held, its hand, rows and chain set up by each case, and the
// computer asked for its play; row scores against a python3 model.
#include "cardgame/card_battle.h"

#include <cstdio>
#include <map>
#include <sstream>

#include "card_battle_run.h"
#include "engine/card_drawer.h"
#include "fixtures/added_cards.h"

#include <gtest/gtest.h>
#include "qzk_test_paths.h"

namespace {

const CardRecords gCards;  // by card number

// Card ids the cases use besides the game's option cards 0-59.
enum { CREATURE = 403, CREATURE_COMBO = 400 };

void setCard(int32_t id, uint8_t kind, uint8_t color, int16_t combo = 0, int16_t rank = 100) {
    CardImage c{};
    c.kind = kind;
    c.color = color;
    c.comboCard = combo;
    c.rank = rank;
    gCards[id + 1] = c;
}

class CardComputer : public qzktest::CardBattleRun {
  protected:
    void SetUp() override {
        CardBattleRun::SetUp();
        addedCardsInstall(407);
        enterMatch();
        // The disc's option cards are changed where the match's file cache
        // holds them, so after entering.
        for (int32_t id = 0; id < CARD_EFFECT_ROWS; id++) setCard(id, 1, 1);
        setCard(2, 3, 1);    // a boost card (15)
        setCard(15, 3, 1);   // a boost card (20)
        setCard(21, 9, 1);   // a damage card (30)
        setCard(39, 4, 1);   // played before the put-out too
        for (int32_t id = 400; id < 405; id++) setCard(id, 16, 2, id <= 402 ? 290 : 0);
        CardBattle* b = battle();
        b->phase = CARD_PHASE_PLAYS_AFTER;
        b->record.playCount = 0;
        b->keptCount = 0;
        for (CardPlayer& p : b->players) p.slotCount = 0;
        std::copy(CARDGAME_standardCounters, CARDGAME_standardCounters + 15, b->counterCards);
    }
    void TearDown() override {
        addedCardsClear();
        CardBattleRun::TearDown();
    }

    // The computer's hand: image slots 40 on, with their plan kinds.
    struct HandCard {
        int32_t id;
        uint8_t kind, flagged;
    };
    void hand(std::vector<HandCard> list) {
        CardBattle* b = battle();
        CardPile& p = b->sides[1].pile;
        p.handCount = (int16_t)list.size();
        for (size_t i = 0; i < list.size(); i++) {
            p.hand[i] = (int16_t)(CARD_DECK_SIZE + i);
            b->cards[CARD_DECK_SIZE + i] = (int16_t)list[i].id;
            b->opponentPlans[i] = CardPlan{list[i].kind, list[i].flagged, (int16_t)i};
        }
    }
    // A row of cards (image slots 100 + 10 side + position) with AP, HP, order.
    struct RowCard {
        int32_t id, ap, hp, order;
    };
    void row(int32_t side, std::vector<RowCard> list) {
        CardBattle* b = battle();
        CardPlayer& r = b->players[side];
        r.slotCount = (uint8_t)list.size();
        for (size_t i = 0; i < list.size(); i++) {
            const int32_t slot = 100 + 10 * side + (int32_t)i;
            b->cards[slot] = (int16_t)list[i].id;
            r.slots[i] = CardSlot{};
            r.slots[i].card = (int16_t)slot;
            r.slots[i].ap = (int16_t)list[i].ap;
            r.slots[i].hp = (int16_t)list[i].hp;
            r.slots[i].order = (uint8_t)list[i].order;
            r.slots[i].side = r.slots[i].owner = (uint8_t)side;
        }
    }
    // The player's play that the computer answers (image slot 150).
    void previous(int32_t id, uint8_t targetKind, uint8_t target) {
        CardBattle* b = battle();
        b->cards[150] = (int16_t)id;
        b->record.playCount = 1;
        b->record.plays[0] = CardPlay{150, 0, 0, targetKind, target};
        b->record.plays[1] = CardPlay{};
    }
    // The hand position the computer plays, -1 for a pass.
    int32_t pick() {
        CardBattle* b = battle();
        if (!CARDGAME_pickComputerCard(b, screen())) return -1;
        int32_t at = -1, marks = 0;
        for (int32_t i = 0; i < b->sides[1].pile.handCount; i++)
            if (b->effectStep.marked[i]) at = i, marks++;
        EXPECT_EQ(1, marks);
        return at;
    }
    uint8_t target() { return battle()->record.plays[battle()->record.playCount].target; }
};

TEST_F(CardComputer, LeadingAfterThePutOutWaitsWhileItsRowIsWorthMore) {
    CardBattle* b = battle();
    hand({{4, 3, 0}});  // condition 115: always of use
    struct Case {
        int32_t player, computer, kept, expected;
    } cases[] = {{100, 120, 0, -1}, {120, 100, 0, 0}, {100, 100, 0, 0}, {120, 100, 1, -1}, {120, 100, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player * 1000 + c.computer * 10 + c.kept);
        row(0, {{CREATURE, c.player / 2, c.player / 2, 0}});
        row(1, {{CREATURE, c.computer / 2, c.computer / 2, 1}});
        b->keptCount = (uint8_t)c.kept;
        EXPECT_EQ(c.expected, pick());
    }
}

TEST_F(CardComputer, LeadsTakeTheFirstUsableCardOfThePhasesPlanKind) {
    CardBattle* b = battle();
    // Before the put-out: plan kind 1, and only cards played then (class 2).
    b->phase = CARD_PHASE_PLAYS_BEFORE;
    hand({{4, 1, 0}, {39, 1, 0}, {10, 3, 0}});
    // 39 asks for a hand card that is put out: none, so it is not of use.
    EXPECT_EQ(-1, pick());
    setCard(405, 16, 2, 0, 300);
    setCard(406, 16, 2, 0, 200);
    hand({{4, 1, 0}, {39, 1, 0}, {405, 5, 0}, {406, 5, 0}});
    EXPECT_EQ(1, pick());
    EXPECT_EQ(CARD_DECK_SIZE + 3, target());  // the lowest rank that can be put out
    b->phase = CARD_PHASE_PLAYS_AFTER;
    hand({{4, 1, 0}, {10, 3, 0}});
    EXPECT_EQ(1, pick());
}

TEST_F(CardComputer, ACounterCardAnswersACardOnTheCounterList) {
    // 8 is on the standard list; the computer's plan-kind-4 card 8 (a
    // previous play exists) answers it, the kind-3 card before it does not.
    hand({{10, 3, 0}, {8, 4, 0}, {4, 5, 0}});
    previous(8, 9, 0);
    EXPECT_EQ(1, pick());
    // Not on the list: no counter, and no boost or damage to answer.
    previous(9, 9, 0);
    EXPECT_EQ(-1, pick());
    // Without a plan-kind-4 card the search starts at the hand's end.
    hand({{10, 3, 0}, {4, 5, 0}});
    previous(8, 9, 0);
    EXPECT_EQ(-1, pick());
}

TEST_F(CardComputer, TheCounterListEndsAt255OrAfter27Entries) {
    CardBattle* b = battle();
    hand({{8, 4, 0}});
    for (uint8_t& c : b->counterCards) c = 50;
    // The byte after the list is no entry of it.
    b->drawEnd = 49;
    previous(49, 9, 0);
    EXPECT_EQ(-1, pick());
    b->counterCards[3] = 255;
    b->counterCards[26] = 49;
    EXPECT_EQ(-1, pick());
    b->counterCards[3] = 50;
    EXPECT_EQ(0, pick());
}

TEST_F(CardComputer, DamageFinishesABoostedCardAndABoostSavesACardFromDamage) {
    struct Case {
        const char* name;
        int32_t previousId, answerId, hp, side;
        bool plays;
    } cases[] = {
        {"damage 30 on a boosted 25-HP card", 2, 21, 25, 0, true},
        {"damage 30 on a boosted 35-HP card", 2, 21, 35, 0, false},
        {"boost 20 saves a 25-HP card from damage 30", 21, 15, 25, 1, true},
        {"boost 20 cannot save an 8-HP card", 21, 15, 8, 1, false},
        {"boost 20 is not needed by a 31-HP card", 21, 15, 31, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row(0, {{CREATURE, 10, 40, 0}, {CREATURE, 10, c.side == 0 ? c.hp : 40, 3}});
        row(1, {{CREATURE, 10, 40, 1}, {CREATURE, 10, c.side == 1 ? c.hp : 40, 4}});
        hand({{4, 1, 0}, {c.answerId, 3, 1}});
        previous(c.previousId, 0, (uint8_t)(c.side == 0 ? 3 : 4));
        EXPECT_EQ(c.plays ? 1 : -1, pick());
        if (c.plays) {
            EXPECT_EQ(c.side == 0 ? 3 : 4, target());
        }
        // Without `flagged` the card is never an answer.
        hand({{4, 1, 0}, {c.answerId, 3, 0}});
        EXPECT_EQ(-1, pick());
    }
}

TEST_F(CardComputer, TargetsGoToTheMostValuableCardWithinReach) {
    CardBattle* b = battle();
    // 21 leads after the put-out at the player's most valuable card with at
    // most 30 HP; when none is within reach, the last marked one.
    row(0, {{CREATURE, 50, 20, 5}, {CREATURE, 90, 25, 6}, {CREATURE, 99, 60, 7}, {CREATURE, 1, 10, 8}});
    row(1, {{CREATURE, 1, 1, 9}});
    hand({{21, 3, 0}});
    EXPECT_EQ(0, pick());
    EXPECT_EQ(6, target());
    row(0, {{CREATURE, 50, 40, 5}, {CREATURE, 90, 45, 6}, {CREATURE, 1, 50, 7}});
    EXPECT_EQ(0, pick());
    EXPECT_EQ(7, target());

    // Two equally valuable cards: the later one is kept.
    row(0, {{CREATURE, 30, 30, 1}, {CREATURE, 30, 30, 2}, {CREATURE, 5, 5, 3}});
    for (int32_t i = 0; i < 12; i++) b->effectStep.eligible[i] = i < 3;
    CARDGAME_keepLowestSlot(b, 0);
    EXPECT_EQ(0, b->effectStep.eligible[0]);
    EXPECT_EQ(1, b->effectStep.eligible[1]);
    EXPECT_EQ(0, b->effectStep.eligible[2]);

    // 3 aims at the computer's first card; with an empty row it is not played.
    hand({{3, 3, 0}});
    row(1, {{CREATURE, 1, 1, 11}});
    EXPECT_EQ(0, pick());
    EXPECT_EQ(11, target());
    row(1, {});
    row(0, {{CREATURE, 1, 1, 1}});
    EXPECT_EQ(-1, pick());
}

TEST_F(CardComputer, ConditionsTestThePilesAndRowsTheQuestionWouldAsk) {
    CardBattle* b = battle();
    CardScreen* s = screen();
    CardPile& mine = b->sides[1].pile;
    CardPile& theirs = b->sides[0].pile;
    mine.discardCount = 0;
    theirs.handCount = 0;
    b->record.playCount = 0;
    row(0, {});
    row(1, {});
    for (int32_t c : {112, 115, 126}) EXPECT_EQ(1, CARDGAME_checkComputerCondition(b, s, c)) << c;
    for (int32_t c : {0, 111, 128, 127, 131, 133, 136, 139, 151, 200}) EXPECT_EQ(0, CARDGAME_checkComputerCondition(b, s, c)) << c;
    mine.discardCount = 1;
    mine.discards[0] = 100;
    b->cards[100] = CREATURE;
    EXPECT_EQ(1, CARDGAME_checkComputerCondition(b, s, 128));
    row(0, {{CREATURE, 1, 1, 0}});  // colour 2
    EXPECT_EQ(1, CARDGAME_checkComputerCondition(b, s, 136));
    EXPECT_EQ(1, CARDGAME_checkComputerCondition(b, s, 139));
    EXPECT_EQ(0, CARDGAME_checkComputerCondition(b, s, 133));
    EXPECT_EQ(0, CARDGAME_checkComputerCondition(b, s, 138));  // colour 6 only
    EXPECT_EQ(0, CARDGAME_checkComputerCondition(b, s, 146));  // not colour 2
    previous(9, 9, 0);
    EXPECT_EQ(1, CARDGAME_checkComputerCondition(b, s, 131));
    EXPECT_EQ(0, CARDGAME_checkComputerCondition(b, s, 132));
}

TEST_F(CardComputer, RowScoresCountCopiesAgainAsAPythonModelDoes) {
    CardBattle* b = battle();
    // Three copies worth v each: 6 v; four: 8 v + 40; no copies: the sum.
    row(1, {{CREATURE_COMBO, 4, 5, 0}, {CREATURE_COMBO, 4, 5, 1}, {CREATURE_COMBO, 4, 5, 2}});
    EXPECT_EQ(6 * 9, CARDGAME_scoreHand(b, 1, 0));
    row(1, {{CREATURE_COMBO, 4, 5, 0}, {CREATURE_COMBO, 4, 5, 1}, {CREATURE_COMBO, 4, 5, 2}, {CREATURE_COMBO, 4, 5, 3}});
    EXPECT_EQ(8 * 9 + 40, CARDGAME_scoreHand(b, 1, 0));
    EXPECT_EQ(6 * 9, CARDGAME_scoreHand(b, 1, 1 << 2));
    row(1, {{400, 4, 5, 0}, {401, 4, 5, 1}, {402, 4, 5, 2}, {403, 4, 5, 3}});
    EXPECT_EQ(4 * 9, CARDGAME_scoreHand(b, 1, 0));
    EXPECT_EQ(b->scoreHand, &CARDGAME_scoreHand);

    std::string cmd = "python3 " QZK_SOURCE_DIR "/tests/src/cardgame/card_battle/score_model.py 49 400";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    ASSERT_EQ(0, pclose(pipe));
    std::istringstream lines(out);
    std::string line;
    int32_t cases = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        int32_t n = 0, mask = 0, expected = 0;
        in >> n >> mask;
        std::vector<RowCard> list;
        for (int32_t i = 0; i < n; i++) {
            RowCard c{0, 0, 0, i};
            in >> c.id >> c.ap >> c.hp;
            list.push_back(c);
        }
        in >> expected;
        row(0, list);
        EXPECT_EQ(expected, CARDGAME_scoreHand(b, 0, mask)) << line;
        cases++;
    }
    EXPECT_EQ(400, cases);
}

}  // namespace
