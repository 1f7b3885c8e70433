// Every row of the game's effect table resolved in the running program, for
// the player and for the computer, from tables, hands, decks and discards
// that its question and play condition accept: the battle's own flow resolves
// it while the player confirms and picks the first card allowed. Each must
// end without losing or doubling a card (but card 13, which leaves once
// resolved), and its final state must be the one an independent python
// model of the scripts gives.
#include "cardgame/card_battle.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "card_battle_run.h"
#include "engine/card_drawer.h"
#include "qzk_test_paths.h"
#include "fixtures/added_cards.h"
#include "fixtures/disc_builder.h"

#include <gtest/gtest.h>

namespace {

enum : uint16_t { UP = 1 << 4, RIGHT = 1 << 5, DOWN = 1 << 6, CONFIRM = 1 << 13 };
enum { ROW_PLAYED = 13, CREATURES = 400 };

const CardRecords gRowCards;  // by card number

class CardEffectRows : public qzktest::CardBattleRun {
  protected:
    int32_t frame = 0;

    void SetUp() override {
        CardBattleRun::SetUp();
        addedCardsInstall(406);
        enterMatch();
        // The disc's option cards are changed where the match's file cache
        // holds them, so after entering.
        for (int32_t id = 0; id < CARD_EFFECT_ROWS; id++) {
            CardImage c{};
            c.kind = 1;
            c.color = (uint8_t)(id % 5 + 1);
            c.rank = (int16_t)(100 + id);
            gRowCards[id + 1] = c;
        }
        // Creature cards of colours 1-6 (ids 400-405), 30 AP and 40 HP (25 for
        // colour 3).
        for (int32_t k = 0; k < 6; k++) {
            CardImage c{};
            c.kind = 16;
            c.color = (uint8_t)(k + 1);
            c.ap = 30;
            c.hp = k == 2 ? 25 : 40;  // colour 3 falls to a loss of 30
            c.rank = (int16_t)(200 + k);
            gRowCards[CREATURES + k + 1] = c;
        }
    }
    void TearDown() override {
        addedCardsClear();
        CardBattleRun::TearDown();
    }

    // Each side's slots k (0-39 and 40-79): 0-4 in hand (a creature of every
    // colour), 5-8 discards, 9-11 on the table, 13 the played card, 20-39
    // the deck with creatures and option cards mixed.
    void lay(int32_t side, int32_t id) {
        CardBattle* b = battle();
        const int16_t base = (int16_t)(side * CARD_DECK_SIZE);
        for (int32_t k = 0; k < CARD_DECK_SIZE; k++)
            b->cards[base + k] = (int16_t)(k % 3 == 2 ? (k * 7) % CARD_EFFECT_ROWS : CREATURES + k % 6);
        b->cards[base + 5] = CREATURES + 5;  // a colour-6 card in the discards
        b->cards[base + 4] = CREATURES + 5;  // and one in hand
        b->cards[base + ROW_PLAYED] = (int16_t)id;
        CardPile& p = b->sides[side].pile;
        p.handCount = 5;
        for (int32_t k = 0; k < 5; k++) p.hand[k] = (int16_t)(base + k);
        p.discardCount = 4;
        for (int32_t k = 0; k < 4; k++) p.discards[k] = (int16_t)(base + 5 + k);
        p.deckTop = 20;
        p.deckCount = 20;
        for (int32_t k = 0; k < CARD_DECK_SIZE; k++) p.deck[k] = (int16_t)(base + k);
        for (uint8_t& v : p.points) v = 5;
        CardPlayer& row = b->players[side];
        row.slotCount = 0;
        for (int32_t k = 9; k < 12; k++) b->addCard(b, side, base + k);
    }

    // Every card of slots 0-79 where it lies now: how many times each is seen.
    std::vector<int32_t> census() {
        CardBattle* b = battle();
        std::vector<int32_t> seen(2 * CARD_DECK_SIZE, 0);
        auto see = [&](int32_t slot) {
            if (slot >= 0 && slot < 2 * CARD_DECK_SIZE) seen[slot]++;
        };
        for (int32_t side = 0; side < 2; side++) {
            const CardPile& p = b->sides[side].pile;
            for (int32_t i = 0; i < p.handCount; i++) see(p.hand[i]);
            for (int32_t i = p.deckTop; i < CARD_DECK_SIZE; i++) see(p.deck[i]);
            for (int32_t i = 0; i < p.discardCount; i++) see(p.discards[i]);
            const CardPlayer& row = b->players[side];
            for (int32_t i = 0; i < row.slotCount; i++)
                if (row.slots[i].side <= 1) see(row.slots[i].card);
        }
        return seen;
    }

    uint16_t press(CardBattle* b) {
        if (frame++ & 1) return 0;
        const CardStep& st = b->effectStep;
        if (b->run != CARD_RUN_STEP) return CONFIRM;
        if (st.id >= 169 && st.id <= 173 && st.state == 2)
            return st.cursor >= 0 && st.cursor < 41 && st.eligible[st.cursor] ? CONFIRM : RIGHT;
        if (st.id == 174 && (st.state == 4 || st.state == 5)) {
            const int32_t row = st.state - 4;
            const int32_t at = st.cursor + 6 * row;
            if (st.eligible[at]) return CONFIRM;
            if (st.cursor < b->players[row].slotCount - 1) return RIGHT;
            return row ? DOWN : UP;
        }
        return CONFIRM;
    }

    // Resolves card `id` played by `side`; false when it does not end.
    // `target` (an order) stands in for the table-card question's answer.
    bool resolve(int32_t id, int32_t side, int32_t target = -1) {
        CardBattle* b = battle();
        const int32_t slot = side * CARD_DECK_SIZE + ROW_PLAYED;
        b->record.playCount = 1;
        // A card aimed at one table card aims at the other side's first; the
        // hand-card question names the side's first creature in hand.
        const CardSlot& aimed = b->players[side ^ 1].slots[0];
        const int32_t kind = CARDGAME_getEffectField(id, 3, 0);
        if (target < 0) target = kind == 9 ? b->sides[side].pile.hand[0] & 0xFF : aimed.order;
        b->record.plays[0] = CardPlay{(int16_t)slot, 0, (uint8_t)side, (uint8_t)kind, (uint8_t)target};
        return resolveChain();
    }

    // Resolves the last play of the chain as it stands; false when it does
    // not end.
    bool resolveChain() {
        CardBattle* b = battle();
        b->phase = CARD_PHASE_PLAYS_AFTER;
        b->run = CARD_RUN_RESOLVE;
        b->resolveState = 0;
        b->subState = b->subTime = 0;
        bool resolving = true;
        runAnswer = [&resolving](CardBattle* bb, CardBattleItems* it) -> int32_t {
            if (!resolving) return 0;
            CARDGAME_runBattle(bb, it);
            if (bb->run == CARD_RUN_PHASE) resolving = false;
            return 0;
        };
        for (int i = 0; i < 20000 && resolving; i++) {
            padPressed = press(b);
            run(1);
        }
        padPressed = 0;
        runAnswer = nullptr;
        return !resolving;
    }

    using State = std::map<std::string, std::vector<int32_t>>;

    // The piles, colour values, rows and the computer's draw plan as the
    // model reads and writes them (a deck from its top only).
    State dump() {
        CardBattle* b = battle();
        State st;
        for (int32_t s = 0; s < 2; s++) {
            const CardPile& p = b->sides[s].pile;
            const std::string n = std::to_string(s);
            st["hand" + n].assign(p.hand, p.hand + p.handCount);
            st["deck" + n].assign(p.deck + p.deckTop, p.deck + CARD_DECK_SIZE);
            st["top" + n] = {p.deckTop};
            st["discards" + n].assign(p.discards, p.discards + p.discardCount);
            st["points" + n].assign(p.points, p.points + 5);
            std::vector<int32_t>& row = st["row" + n];
            for (int32_t i = 0; i < b->players[s].slotCount; i++) {
                const CardSlot& c = b->players[s].slots[i];
                row.insert(row.end(), {c.card, c.side, c.ap, c.hp, c.apBonus, c.hpBonus, c.order, c.owner});
            }
        }
        std::vector<int32_t>& groups = st["groups"];
        for (const CardDraw& d : b->opponentDraws) groups.push_back(d.group);
        st["drawEnd"] = {b->drawEnd};
        st["reserveStart"] = {b->reserveStart};
        st["keptCount"] = {b->keptCount};
        st["keptCard"] = {b->keptCard};
        st["stamp"] = {b->slotCount};
        return st;
    }

    // What the model is told beyond the state: the cards of the image slots,
    // the play and the one below it.
    State modelInput(int32_t id, int32_t side) {
        CardBattle* b = battle();
        State st = dump();
        for (int32_t slot = 0; slot < CARD_SLOT_COMMON + 8; slot++) {
            const CardImage* c = CARDGAME_cardOfSlot(b->cards, slot);
            st["colours"].push_back(c ? c->color : 0);
            st["ranks"].push_back(c ? c->rank : 0);
            st["kinds"].push_back(c ? c->kind : 0);
            st["aps"].push_back(c ? c->ap : 0);
            st["hps"].push_back(c ? c->hp : 0);
            st["combos"].push_back(c && c->comboCard ? 1 : 0);
            st["ids"].push_back(b->cards[slot]);
        }
        const int32_t n = b->record.playCount;
        const CardPlay& play = b->record.plays[n - 1];
        st["round"] = {b->round};
        st["played"] = {play.card};
        st["side"] = {side};
        st["id"] = {id};
        st["targetKind"] = {play.targetKind};
        st["target"] = {play.target};
        st["prev"] = {};
        if (n > 1) st["prev"] = {b->record.plays[n - 2].card, b->record.plays[n - 2].side};
        return st;
    }

    // Runs the python model once over every case; its results by case.
    std::vector<State> runModel(const std::vector<State>& cases) {
        const std::string base = discScratch("effect_rows");
        {
            std::ofstream out(base + ".in");
            for (size_t k = 0; k < cases.size(); k++) {
                out << "case " << k << '\n';
                for (const auto& [key, values] : cases[k]) {
                    out << key;
                    for (int32_t v : values) out << ' ' << v;
                    out << '\n';
                }
            }
        }
        const std::string cmd = "python3 " QZK_SOURCE_DIR "/tests/src/cardgame/card_battle/effect_rows_model.py " + base +
                                ".in " + base + ".out";
        std::vector<State> results;
        if (system(cmd.c_str()) == 0) {
            std::ifstream in(base + ".out");
            std::string line;
            while (std::getline(in, line)) {
                std::istringstream words(line);
                std::string key;
                words >> key;
                if (key == "case") {
                    results.emplace_back();
                    continue;
                }
                if (results.empty()) break;
                std::vector<int32_t>& values = results.back()[key];
                for (int32_t v; words >> v;) values.push_back(v);
            }
        }
        std::remove((base + ".in").c_str());
        std::remove((base + ".out").c_str());
        return results;
    }

    // The two states every row is played from, for each side. ROOMY: five
    // cards in each hand, three table cards a side, twenty cards in each
    // deck with the computer's draw plan mixing the due group, later groups
    // and a reserve. CROWDED: the player holds eight cards and the computer
    // two, both rows are full (three copies of a card with a combo card among
    // them), and the computer's deck is down to two cards, the last one its
    // reserve: hands pass 10, the table has no room, decks run out.
    enum Layout { ROOMY, CROWDED, LAYOUTS };
    // Each side's image slots k (0-39, 40-79): 0-7 for the hand, 8 the
    // played card, 9 the play below it, 10-13 the discards, 14-19 the table
    // and 20-39 the deck.
    enum { HAND_SLOTS = 0, PLAY_SLOT = 8, BELOW_SLOT = 9, DISCARD_SLOTS = 10, TABLE_SLOTS = 14, DECK_SLOTS = 20 };
    // A counter card (id 12 here of colour 6) played below rows 8 and 47.
    static constexpr int32_t BELOW_ID = 12;

    void layOut(int32_t layout, int32_t id, int32_t side) {
        CardBattle* b = battle();
        static const int16_t ROWS[LAYOUTS][2][6] = {
            {{0, 2, 5, -1, -1, -1}, {0, 2, 5, -1, -1, -1}},
            {{0, 0, 2, 0, 5, 1}, {0, 2, 5, 0, 3, 0}},
        };
        b->slotCount = 0;
        for (int32_t s = 0; s < 2; s++) {
            const int16_t base = (int16_t)(s * CARD_DECK_SIZE);
            for (int32_t k = 0; k < CARD_DECK_SIZE; k++)
                b->cards[base + k] = (int16_t)(k % 3 == 2 ? (k * 7) % CARD_EFFECT_ROWS : CREATURES + k % 6);
            b->cards[base + 4] = CREATURES + 5;              // a colour-6 card in hand
            b->cards[base + DISCARD_SLOTS] = CREATURES + 5;  // and in the discards
            b->cards[base + PLAY_SLOT] = (int16_t)id;
            b->cards[base + BELOW_SLOT] = BELOW_ID;
            CardPile& p = b->sides[s].pile;
            const bool few = layout == CROWDED && s == 1;
            const int32_t hand = layout == ROOMY ? 5 : few ? 2 : 8;
            p.handCount = (int16_t)hand;
            for (int32_t k = 0; k < hand; k++) p.hand[k] = (int16_t)(base + HAND_SLOTS + k);
            if (few) p.hand[1] = (int16_t)(base + 2);  // the colour-6 creature and an option card of colour 5
            if (few) p.hand[0] = (int16_t)(base + 4);
            p.discardCount = 4;
            for (int32_t k = 0; k < 4; k++) p.discards[k] = (int16_t)(base + DISCARD_SLOTS + k);
            for (int32_t k = 0; k < CARD_DECK_SIZE; k++) p.deck[k] = (int16_t)(base + k);
            p.deckTop = few ? 38 : DECK_SLOTS;
            p.deckCount = (int16_t)(CARD_DECK_SIZE - p.deckTop);
            for (int32_t c = 0; c < 5; c++) p.points[c] = (uint8_t)(3 + 2 * c + s);
            CardPlayer& row = b->players[s];
            row.slotCount = 0;
            for (int32_t k = 0; k < 6 && ROWS[layout][s][k] >= 0; k++) {
                b->cards[base + TABLE_SLOTS + k] = (int16_t)(CREATURES + ROWS[layout][s][k]);
                b->addCard(b, s, base + TABLE_SLOTS + k);
            }
        }
        // One colour value at 98 and one at 1 to meet both limits (but for
        // the drain, which takes 17 frames a point).
        if (id != 34) b->sides[side].pile.points[2] = 98;
        b->sides[side ^ 1].pile.points[1] = 1;
        for (int32_t i = 0; i < CARD_DECK_SIZE; i++)
            b->opponentDraws[i] = CardDraw{(uint8_t)i, (uint8_t)(i >= 34 ? 7 : i % 3 == 1 ? 4 : 2)};
        b->drawEnd = 30;
        b->reserveStart = 34;
        if (layout == CROWDED) {
            b->opponentDraws[38].group = 2;
            b->drawEnd = b->reserveStart = 39;
        }
        b->round = 0;
        b->keptCount = 0;
        b->keptCard = 0;
    }

    // Makes the play of row `id` by `side` as the side would: the player
    // with the first table card or creature in hand its question offers,
    // the computer with its own test and target; rows 8 and 47 answer a
    // colour-6 card the other side played. False when the row's question
    // (for the computer) or its play condition does not accept the state.
    bool aim(int32_t id, int32_t side) {
        CardBattle* b = battle();
        CardScreen* s = screen();
        CardRecord& r = b->record;
        r.playCount = 0;
        if (id == 8 || id == 47) {
            r.plays[0] = CardPlay{(int16_t)((side ^ 1) * CARD_DECK_SIZE + BELOW_SLOT), 0, (uint8_t)(side ^ 1), 9, 0};
            r.playCount = 1;
        }
        const int32_t n = r.playCount;
        const int32_t condition = CARDGAME_getEffectField(id, 0, 0);
        CardPlay& play = r.plays[n];
        play = CardPlay{(int16_t)(side * CARD_DECK_SIZE + PLAY_SLOT), 0, (uint8_t)side,
                        (uint8_t)CARDGAME_getEffectField(id, 3, 0), 0};
        if (side == 1) {
            if (!CARDGAME_checkComputerCondition(b, s, condition)) return false;
            if (!CARDGAME_pickComputerTarget(b, s, id)) return false;
        } else if (condition >= 133 && condition <= 140) {
            static const int32_t masks[] = {508, 444, 384, 764, 700, 640, 1020, 896};
            if (!CARDGAME_markSlotsByColor(b, s, 0, masks[condition - 133])) return false;
            for (int32_t i = 2 * CARD_ROW_USED - 1; i >= 0; i--)
                if (b->effectStep.eligible[i])
                    play.target = b->players[i / CARD_ROW_USED].slots[i % CARD_ROW_USED].order;
        } else if (condition == 150) {
            const CardPile& p = b->sides[0].pile;
            int32_t found = -1;
            for (int32_t i = p.handCount - 1; i >= 0; i--) {
                const CardImage* c = CARDGAME_cardOfSlot(b->cards, p.hand[i]);
                if (c && c->kind == 16) found = i;
            }
            if (found < 0) return false;
            play.target = (uint8_t)(p.hand[found] & 0xFF);
        }
        r.playCount = (int8_t)(n + 1);
        return CARDGAME_checkPlayCondition(b, s, CARDGAME_getEffectField(id, 1, 0)) == 0;
    }
};

TEST_F(CardEffectRows, EveryRowPlaysToItsEndForBothSidesWithoutLosingACard) {
    CardBattle* b = battle();
    for (int32_t id = 0; id < CARD_EFFECT_ROWS; id++)
        for (int32_t side = 0; side < 2; side++) {
            SCOPED_TRACE("row " + std::to_string(id) + " side " + std::to_string(side));
            lay(0, id);
            lay(1, id);
            for (int32_t i = 0; i < CARD_DECK_SIZE; i++) b->opponentDraws[i] = CardDraw{(uint8_t)i, (uint8_t)(i < 30 ? 2 : 7)};
            b->round = 0;
            b->drawEnd = 30;
            b->reserveStart = 30;
            b->keptCount = 0;
            std::vector<int32_t> before = census();
            // The played card is in the chain, not in a pile; card 13 leaves
            // the match once resolved (it never goes to the discards).
            if (id != 13) before[side * CARD_DECK_SIZE + ROW_PLAYED]++;
            ASSERT_TRUE(resolve(id, side));
            std::vector<int32_t> after = census();
            for (int32_t slot = 0; slot < 2 * CARD_DECK_SIZE; slot++) EXPECT_EQ(before[slot], after[slot]) << "slot " << slot;
            for (int32_t s = 0; s < 2; s++) {
                const CardPile& p = b->sides[s].pile;
                EXPECT_LE(p.handCount, CARD_HAND_MAX);
                EXPECT_EQ(CARD_DECK_SIZE, p.deckTop + p.deckCount);
                for (uint8_t v : p.points) EXPECT_LE(v, 99);
            }
            EXPECT_GE(b->drawEnd, b->sides[1].pile.deckTop);
            EXPECT_LE(b->drawEnd, CARD_DECK_SIZE);
            EXPECT_GE(b->reserveStart, b->sides[1].pile.deckTop);
            EXPECT_LE(b->reserveStart, CARD_DECK_SIZE);
            for (int32_t i = 0; i < CARD_DECK_SIZE; i++) EXPECT_EQ(i, b->opponentDraws[i].order) << i;
            // A few rows whose outcome this state fixes.
            const CardPile& own = b->sides[side].pile;
            switch (id) {
                case 4: EXPECT_EQ(6, own.points[0]); break;  // +1 to colour 1
                case 33:  // the hand counted away, six drawn
                    EXPECT_EQ(6, own.handCount);
                    EXPECT_EQ(4 + 5 + 1, own.discardCount);
                    break;
                case 34: EXPECT_EQ(0, own.points[0] + own.points[4] + b->sides[side ^ 1].pile.points[2]); break;
                case 35:  // the discards back, then the played card
                    EXPECT_EQ(1, own.discardCount);
                    EXPECT_EQ(24, own.deckCount);
                    break;
                default: break;
            }
        }
}

// Every row of the game's effect table, for both sides and from each state
// its question and play condition accept, checked in full against the python
// model: hands, decks, discards, colour values, table rows (cards, owners,
// AP, HP, bonuses, order stamps) and the computer's draw plan. The player's
// choices are the first card it may take; a deck the player's choice or
// step 68 shuffled is compared by its cards only.
TEST_F(CardEffectRows, EveryRowEndsAsThePythonModelSays) {
    CardBattle* b = battle();
    gRowCards[BELOW_ID + 1].color = 6;
    gRowCards[CREATURES + 1].comboCard = 1;
    // The common cards that steps 79-85 put on the table, with values.
    for (int32_t k = 0; k < 7; k++) {
        CardImage c{};
        c.kind = 16;
        c.color = (uint8_t)(k % 6 + 1);
        c.ap = (uint8_t)(10 + 5 * k);
        c.hp = (uint8_t)(20 + 5 * k);
        c.rank = (int16_t)(300 + k);
        gRowCards[b->cards[CARD_SLOT_COMMON + k] + 1] = c;
    }
    struct Case {
        int32_t id, side, layout;
    };
    std::vector<Case> cases;
    std::vector<State> inputs;
    for (int32_t id = 0; id < CARD_EFFECT_ROWS; id++)
        for (int32_t side = 0; side < 2; side++)
            for (int32_t layout = 0; layout < LAYOUTS; layout++) {
                layOut(layout, id, side);
                if (!aim(id, side)) continue;
                cases.push_back({id, side, layout});
                inputs.push_back(modelInput(id, side));
            }
    // Every row and side is met by at least one state.
    for (int32_t id = 0; id < CARD_EFFECT_ROWS; id++)
        for (int32_t side = 0; side < 2; side++)
            EXPECT_TRUE(std::any_of(cases.begin(), cases.end(),
                                    [&](const Case& c) { return c.id == id && c.side == side; }))
                << "row " << id << " side " << side;
    const std::vector<State> expected = runModel(inputs);
    ASSERT_EQ(cases.size(), expected.size());
    for (size_t k = 0; k < cases.size(); k++) {
        const Case& c = cases[k];
        SCOPED_TRACE("row " + std::to_string(c.id) + " side " + std::to_string(c.side) + " layout " +
                     std::to_string(c.layout));
        layOut(c.layout, c.id, c.side);
        ASSERT_TRUE(aim(c.id, c.side));
        ASSERT_EQ(inputs[k], modelInput(c.id, c.side));
        ASSERT_TRUE(resolveChain());
        State want = expected[k];
        State got = dump();
        if (want["deck0Shuffled"] == std::vector<int32_t>{1}) {
            std::sort(want["deck0"].begin(), want["deck0"].end());
            std::sort(got["deck0"].begin(), got["deck0"].end());
        }
        want.erase("deck0Shuffled");
        for (const auto& [key, values] : want) EXPECT_EQ(values, got[key]) << key;
        EXPECT_EQ(0, b->record.playCount);
    }
}

}  // namespace
