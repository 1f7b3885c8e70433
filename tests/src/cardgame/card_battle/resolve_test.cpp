// Played cards resolved in the running program: a chain of one play is set on
// a match held in the main loop, and the battle's own flow resolves it frame
// by frame (table count, the played card shown, its condition, its script
// through the step machine, the discard and the totals); the game's rows and
// synthetic scripts of an added card (loops, skips, back jumps, op 17, ids no
// step has, runaway scripts) end in the states the rules give.
#include "cardgame/card_battle.h"

#include <string>
#include <vector>

#include "card_battle_run.h"
#include "engine/card_drawer.h"
#include "engine/pad.h"
#include "fixtures/added_cards.h"

#include <gtest/gtest.h>

namespace {

enum { RESOLVE_PLAYED = 100, TABLE_SLOTS = 101, ADDED_ID = 499 };

// Table cards 401-404 (colours 1-4); their AP and HP are set per slot.
// Added cards 401-404 by index.
struct {
    CardImage& operator[](int i) const { return *addedCard(401 + i); }
} gResolveCards;

// The effect of added card 500 (id 499).

struct Card {
    int32_t number, hp;
};

class CardResolve : public qzktest::CardBattleRun {
  protected:
    bool resolving = false;
    int32_t frame = 0;

    void SetUp() override {
        CardBattleRun::SetUp();
        addedCardsInstall(ADDED_ID + 1, {ADDED_ID + 1});
        for (int i = 0; i < 4; i++) {
            gResolveCards[i] = CardImage{};
            gResolveCards[i].color = (uint8_t)(i + 1);
            gResolveCards[i].kind = 16;
            gResolveCards[i].ap = 10;
        }
        enterMatch();
    }
    void TearDown() override {
        addedCardsClear();
        CardBattleRun::TearDown();
    }

    void table(const std::vector<Card>& mine, const std::vector<Card>& theirs) {
        CardBattle* b = battle();
        int32_t slot = TABLE_SLOTS;
        for (int32_t side = 0; side < 2; side++) {
            const std::vector<Card>& row = side ? theirs : mine;
            b->players[side].slotCount = 0;
            for (const Card& c : row) {
                b->cards[slot] = (int16_t)(c.number - 1);
                b->addCard(b, side, slot);
                CardSlot& s = b->players[side].slots[b->players[side].slotCount - 1];
                s.hp = (int16_t)c.hp;
                screen()->sprites[side * 6 + b->players[side].slotCount - 1].hp = (uint8_t)c.hp;
                screen()->sprites[side * 6 + b->players[side].slotCount - 1].ap = (uint8_t)s.ap;
                slot++;
            }
        }
    }

    std::vector<int32_t> hps(int32_t side) {
        std::vector<int32_t> out;
        const CardPlayer& row = battle()->players[side];
        for (int32_t i = 0; i < row.slotCount; i++) out.push_back(row.slots[i].hp);
        return out;
    }

    // Resolves card `id` played by `side` aiming at `target`; false when the
    // resolve does not end.
    bool resolve(int32_t id, int32_t side, int32_t target = 0) {
        CardBattle* b = battle();
        b->cards[RESOLVE_PLAYED] = (int16_t)id;
        b->record.playCount = 1;
        b->record.plays[0] = CardPlay{RESOLVE_PLAYED, 0, (uint8_t)side, (uint8_t)CARDGAME_getEffectField(id, 3, 0), (uint8_t)target};
        b->run = CARD_RUN_RESOLVE;
        b->resolveState = 0;
        b->subState = b->subTime = 0;
        resolving = true;
        runAnswer = [this](CardBattle* bb, CardBattleItems* it) -> int32_t {
            if (!resolving) return 0;
            CARDGAME_runBattle(bb, it);
            if (bb->run == CARD_RUN_PHASE) resolving = false;
            return 0;
        };
        for (int i = 0; i < 20000 && resolving; i++) {
            padPressed = (frame++ & 1) ? 0 : PAD_CIRCLE;
            run(1);
        }
        padPressed = 0;
        return !resolving;
    }

    // Resolves a chain of the cards `ids` (played by the player, the
    // computer, the player) as the phase does once the plays are made; gives
    // the image slots of the plays resolved, in order.
    std::vector<int32_t> resolveChain(const std::vector<int16_t>& ids) {
        CardBattle* b = battle();
        const uint8_t sides[3] = {0, 1, 0};
        for (size_t i = 0; i < ids.size() && i < 3; i++) {
            b->cards[RESOLVE_PLAYED + 10 + i] = ids[i];
            b->record.plays[i] = CardPlay{(int16_t)(RESOLVE_PLAYED + 10 + i), 0, sides[i], 1, 0};
        }
        b->record.playCount = (int8_t)ids.size();
        b->phase = CARD_PHASE_PLAYS_AFTER;
        b->record.turnState = 12;
        b->run = CARD_RUN_PHASE;
        std::vector<int32_t> resolved;
        runAnswer = [&resolved](CardBattle* bb, CardBattleItems* it) -> int32_t {
            if (bb->record.turnState == 14) return 0;
            const int32_t before = bb->record.playCount;
            CARDGAME_runBattle(bb, it);
            if (bb->record.playCount < before) resolved.push_back(bb->record.plays[before - 1].card);
            return 0;
        };
        for (int i = 0; i < 4000 && b->record.turnState != 14; i++) {
            padPressed = (frame++ & 1) ? 0 : PAD_CIRCLE;
            run(1);
        }
        runAnswer = nullptr;
        padPressed = 0;
        EXPECT_EQ(14, b->record.turnState);
        return resolved;
    }

    void script(const std::vector<int32_t>& ops, int32_t target = 3) {
        (*addedEffect(ADDED_ID + 1)) = CardEffect{};
        (*addedEffect(ADDED_ID + 1)).target = (uint8_t)target;
        for (size_t i = 0; i < ops.size() && i < 40; i++) (*addedEffect(ADDED_ID + 1)).script[i] = (uint8_t)ops[i];
    }
};

TEST_F(CardResolve, GameRowsChangeTheTableCardsTheyAimAt) {
    CardBattle* b = battle();
    // Row 20: every table card loses 15 HP; the cards at 0 go to their
    // owners' discards and the rows close up in order.
    table({{401, 10}, {402, 40}, {403, 60}}, {{404, 15}});
    ASSERT_TRUE(resolve(20, 0));
    EXPECT_EQ((std::vector<int32_t>{25, 45}), hps(0));
    EXPECT_EQ((std::vector<int32_t>{}), hps(1));
    EXPECT_EQ(2, b->sides[0].pile.discardCount);  // the knocked-out card and the played one
    EXPECT_EQ(RESOLVE_PLAYED, b->sides[0].pile.discards[1]);
    EXPECT_EQ(1, b->sides[1].pile.discardCount);
    EXPECT_EQ(70, b->sides[0].pile.hpTotal);
    EXPECT_EQ(0, b->sides[1].pile.hpTotal);
    EXPECT_EQ(0, b->record.playCount);

    // Row 21 on the card whose order the play names: 20 HP - 30 gives 0 and
    // the card leaves.
    table({{401, 20}, {402, 50}}, {});
    ASSERT_TRUE(resolve(21, 1, b->players[0].slots[0].order));
    EXPECT_EQ((std::vector<int32_t>{50}), hps(0));

    // Row 3 on a card of 80 HP: +30 stops at 99.
    table({{401, 80}}, {{402, 80}});
    ASSERT_TRUE(resolve(3, 0, b->players[1].slots[0].order));
    EXPECT_EQ((std::vector<int32_t>{80}), hps(0));
    EXPECT_EQ((std::vector<int32_t>{99}), hps(1));

    // Row 2 (the player's own row +10/+10), row 12 (colour 3: +50/+50) and
    // row 18 (every colour but 4: -60).
    table({{401, 30}, {403, 30}}, {{403, 30}, {404, 30}});
    ASSERT_TRUE(resolve(2, 1));
    EXPECT_EQ((std::vector<int32_t>{30, 30}), hps(0));
    EXPECT_EQ((std::vector<int32_t>{40, 40}), hps(1));
    EXPECT_EQ(20, b->players[1].slots[0].ap);
    ASSERT_TRUE(resolve(12, 0));
    EXPECT_EQ((std::vector<int32_t>{30, 80}), hps(0));
    EXPECT_EQ((std::vector<int32_t>{90, 40}), hps(1));
    ASSERT_TRUE(resolve(18, 0));
    EXPECT_EQ((std::vector<int32_t>{20}), hps(0));
    EXPECT_EQ((std::vector<int32_t>{30, 40}), hps(1));
}

TEST_F(CardResolve, ScriptsLoopSkipJumpBackAndSwapSides) {
    struct Case {
        const char* name;
        std::vector<int32_t> ops;
        int32_t side;
        int32_t gain;
    } cases[] = {
        // 99 rebuilds the marks from the cards knocked out, so each gain is
        // marked again first (92).
        {"loop of three", {4, 92, 99, 6}, 0, 30},
        {"a second loop op replaces the first", {3, 4, 92, 99, 6}, 0, 30},
        {"skip two", {2, 92, 99, 92, 99}, 0, 10},
        {"op 7 for the computer", {92, 7, 99, 92, 99}, 1, 10},
        {"op 7 for the player", {92, 7, 99, 92, 99}, 0, 20},
        {"op 8 for the computer", {92, 8, 99, 92, 99}, 1, 10},
        {"op 17 makes the player's play the computer's", {92, 17, 7, 99, 92, 99}, 0, 10},
        {"op 16 with a free place", {92, 16, 99, 92, 99, 92, 99, 92, 99}, 0, 10},
        {"op 13 with more than two in hand", {92, 13, 99, 92, 99, 92, 99}, 0, 10},
        {"op 9 with few in hand", {92, 9, 99, 99, 99, 99, 99, 99, 99, 99, 99, 92, 99}, 0, 10},
        {"op 14 with the other deck empty", {92, 14, 99, 92, 99}, 0, 20},
        {"a jump back before the script's start ends it", {92, 99, 12}, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardBattle* b = battle();
        b->sides[0].pile.handCount = b->sides[1].pile.handCount = 5;
        b->sides[0].pile.deckCount = b->sides[1].pile.deckCount = 0;
        table({{401, 20}}, {{402, 20}});
        script(c.ops);
        ASSERT_TRUE(resolve(ADDED_ID, c.side));
        EXPECT_EQ((std::vector<int32_t>{20 + c.gain}), hps(0));
        EXPECT_EQ((std::vector<int32_t>{20 + c.gain}), hps(1));
    }
}

TEST_F(CardResolve, AddedCardsThatWouldHoldTheMachineEnd) {
    CardBattle* b = battle();
    b->sides[0].pile.handCount = 5;
    // Nine harmless ops and a back jump of 9 while the hand holds more than
    // 3: a loop without end, cut off.
    std::vector<int32_t> endless(9, 91);
    endless.push_back(12);
    struct Case {
        const char* name;
        std::vector<int32_t> ops;
        int32_t gain;
        const char* told;
    } cases[] = {
        {"step 175", {92, 175, 99}, 10, "effect step 175 does not exist"},
        {"step 0 by a skip", {92, 99}, 10, ""},
        {"endless 11/12", endless, 0, "ran 4096 steps without ending"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table({{401, 20}}, {});
        script(c.ops);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(resolve(ADDED_ID, 0));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ((std::vector<int32_t>{20 + c.gain}), hps(0));
        if (*c.told) {
            EXPECT_NE(std::string::npos, err.find(c.told)) << err;
        }
    }
    // A jump past the 40 script bytes reads 0: the script ends.
    table({{401, 20}}, {});
    script(std::vector<int32_t>(39, 91));
    (*addedEffect(ADDED_ID + 1)).script[0] = 92;
    (*addedEffect(ADDED_ID + 1)).script[1] = 99;
    (*addedEffect(ADDED_ID + 1)).script[39] = 2;
    ASSERT_TRUE(resolve(ADDED_ID, 0));
    EXPECT_EQ((std::vector<int32_t>{30}), hps(0));
}

TEST_F(CardResolve, AChainResolvesLastPlayFirst) {
    CardBattle* b = battle();
    table({{401, 20}}, {{402, 20}});
    // Three plays of row 2 (+10/+10 to the row of the side that played).
    int32_t discards[2] = {b->sides[0].pile.discardCount, b->sides[1].pile.discardCount};
    EXPECT_EQ((std::vector<int32_t>{RESOLVE_PLAYED + 12, RESOLVE_PLAYED + 11, RESOLVE_PLAYED + 10}), resolveChain({2, 2, 2}));
    EXPECT_EQ((std::vector<int32_t>{40}), hps(0));
    EXPECT_EQ((std::vector<int32_t>{30}), hps(1));
    EXPECT_EQ(discards[0] + 2, b->sides[0].pile.discardCount);
    EXPECT_EQ(discards[1] + 1, b->sides[1].pile.discardCount);
}

// A play whose script takes the play below it off the chain (step 65): the
// resolver goes on with the play under that one, and the one taken off never
// works.
TEST_F(CardResolve, APlayTakenOffTheChainIsNotResolved) {
    CardBattle* b = battle();
    table({{401, 20}}, {{402, 20}});
    script({65});
    const int32_t discards = b->sides[0].pile.discardCount;
    // Plays 0 and 1 are row 2; play 2, on top, is the added card.
    EXPECT_EQ((std::vector<int32_t>{RESOLVE_PLAYED + 12, RESOLVE_PLAYED + 10}), resolveChain({2, 2, ADDED_ID}));
    EXPECT_EQ((std::vector<int32_t>{30}), hps(0));
    EXPECT_EQ((std::vector<int32_t>{20}), hps(1));  // play 1 never worked
    EXPECT_EQ(discards + 2, b->sides[0].pile.discardCount);
    EXPECT_EQ(0, b->record.playCount);
}

TEST_F(CardResolve, ACardWithoutAQuestionIsPlayedWithoutAsking) {
    for (int32_t condition : {0, 18, 175}) {
        SCOPED_TRACE(condition);
        CardBattle* b = battle();
        (*addedEffect(ADDED_ID + 1)) = CardEffect{};
        (*addedEffect(ADDED_ID + 1)).condition = (uint8_t)condition;
        (*addedEffect(ADDED_ID + 1)).target = 9;
        b->cards[RESOLVE_PLAYED] = ADDED_ID;
        CardPile& p = b->sides[0].pile;
        p.handCount = 1;
        p.hand[0] = RESOLVE_PLAYED;
        b->effectStep.marked[0] = 1;
        b->phase = CARD_PHASE_PLAYS_AFTER;
        b->record.turnState = 6;
        b->record.turnSide = 0;
        b->record.playCount = 0;
        b->record.answer = -1;
        b->run = CARD_RUN_PHASE;
        int32_t seen = -1;
        runAnswer = [&seen](CardBattle* bb, CardBattleItems* it) -> int32_t {
            if (seen < 0) {
                CARDGAME_runBattle(bb, it);
                if (bb->record.turnState != 6) seen = bb->record.turnState;
            }
            return 0;
        };
        run(4);
        EXPECT_EQ(8, seen);  // on to the play, step 18
        EXPECT_EQ(0, p.handCount);
        EXPECT_EQ(RESOLVE_PLAYED, b->record.plays[0].card);
    }
}

}  // namespace
