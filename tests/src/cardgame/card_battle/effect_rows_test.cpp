// Every row of the game's effect table resolved in the running program, for
// the player and for the computer, from a table, hands, decks and discards
// that its play condition accepts: the battle's own flow resolves it while the
// player confirms and picks the first card allowed. Each must end, no card
// may be lost or doubled (but card 13, which leaves once resolved), hands stay within their store, colour values within
// 0-99, and the computer's draw limits within its deck.
#include "cardgame/card_battle.h"

#include <unistd.h>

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
#include "stand_ins/mod_system_stand_in.h"

#include <gtest/gtest.h>

namespace {

enum : uint16_t { UP = 1 << 4, RIGHT = 1 << 5, DOWN = 1 << 6, CONFIRM = 1 << 13 };
enum { PLAYED = 13, CREATURES = 400 };

std::map<int32_t, CardImage> gCards;  // by card number
const CardImage* cards(int32_t number) {
    auto it = gCards.find(number);
    return it == gCards.end() ? nullptr : &it->second;
}

class CardEffectRows : public qzktest::CardBattleRun {
  protected:
    int32_t frame = 0;

    void SetUp() override {
        CardBattleRun::SetUp();
        gCards.clear();
        for (int32_t id = 0; id < CARD_EFFECT_ROWS; id++) {
            CardImage c{};
            c.kind = 1;
            c.color = (uint8_t)(id % 5 + 1);
            c.rank = (int16_t)(100 + id);
            gCards[id + 1] = c;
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
            gCards[CREATURES + k + 1] = c;
        }
        standInSetModCardImages(cards);
        enterMatch();
    }
    void TearDown() override {
        standInSetModCardImages(nullptr);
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
        b->cards[base + PLAYED] = (int16_t)id;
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
        const int32_t slot = side * CARD_DECK_SIZE + PLAYED;
        b->phase = CARD_PHASE_PLAYS_AFTER;
        b->record.playCount = 1;
        // A card aimed at one table card aims at the other side's first; the
        // hand-card question names the side's first creature in hand.
        const CardSlot& aimed = b->players[side ^ 1].slots[0];
        const int32_t kind = CARDGAME_getEffectField(id, 3, 0);
        if (target < 0) target = kind == 9 ? b->sides[side].pile.hand[0] & 0xFF : aimed.order;
        b->record.plays[0] = CardPlay{(int16_t)slot, 0, (uint8_t)side, (uint8_t)kind, (uint8_t)target};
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
                row.insert(row.end(), {c.card, c.side, c.ap, c.hp, c.apBonus, c.hpBonus, c.order});
            }
        }
        std::vector<int32_t>& groups = st["groups"];
        for (const CardDraw& d : b->opponentDraws) groups.push_back(d.group);
        st["drawEnd"] = {b->drawEnd};
        st["reserveStart"] = {b->reserveStart};
        st["keptCount"] = {b->keptCount};
        st["keptCard"] = {b->keptCard};
        return st;
    }

    // What the python model makes of row `id` played by `side` from now.
    State model(int32_t id, int32_t side) {
        CardBattle* b = battle();
        State st = dump();
        std::vector<int32_t>& colours = st["colours"];
        for (int32_t slot = 0; slot < 2 * CARD_DECK_SIZE; slot++) {
            const CardImage* c = CARDGAME_cardOfSlot(b->cards, slot);
            colours.push_back(c ? c->color : 0);
        }
        st["round"] = {b->round};
        st["played"] = {side * CARD_DECK_SIZE + PLAYED};
        st["side"] = {side};
        st["id"] = {id};
        st["targetKind"] = {b->record.plays[0].targetKind};
        st["target"] = {b->record.plays[0].target};
        const std::string base = std::string(QZK_BINARY_DIR) + "/effect_rows_" + std::to_string(getpid());
        {
            std::ofstream out(base + ".in");
            for (const auto& [key, values] : st) {
                out << key;
                for (int32_t v : values) out << ' ' << v;
                out << '\n';
            }
        }
        const std::string cmd = "python3 " QZK_SOURCE_DIR "/tests/src/cardgame/card_battle/effect_rows_model.py " + base +
                                ".in " + base + ".out";
        State result;
        if (system(cmd.c_str()) == 0) {
            std::ifstream in(base + ".out");
            std::string line;
            while (std::getline(in, line)) {
                std::istringstream words(line);
                std::string key;
                words >> key;
                std::vector<int32_t>& values = result[key];
                for (int32_t v; words >> v;) values.push_back(v);
            }
        }
        std::remove((base + ".in").c_str());
        std::remove((base + ".out").c_str());
        return result;
    }

    // Both sides' piles with option and creature cards mixed, and a draw plan
    // whose due group (2 in round 0) alternates with later groups and the
    // reserve, so that the computer draws from its top and its bottom.
    void layBoth(int32_t id) {
        CardBattle* b = battle();
        lay(0, id);
        lay(1, id);
        for (int32_t i = 0; i < CARD_DECK_SIZE; i++) {
            const uint8_t group = (uint8_t)(i >= 34 ? 7 : i % 3 == 1 ? 4 : 2);
            b->opponentDraws[i] = CardDraw{(uint8_t)i, group};
        }
        b->round = 0;
        b->drawEnd = 30;
        b->reserveStart = 34;
        b->keptCount = 0;
        b->keptCard = 0;
        // Each row: colours 1, 3 (a card of 25 HP) and 6.
        const int16_t table[] = {CREATURES, CREATURES + 2, CREATURES + 5};
        for (int32_t side = 0; side < 2; side++) {
            b->players[side].slotCount = 0;
            for (int32_t k = 0; k < 3; k++) {
                b->cards[side * CARD_DECK_SIZE + 9 + k] = table[k];
                b->addCard(b, side, side * CARD_DECK_SIZE + 9 + k);
            }
        }
    }

    // The order of the first table card that the table-card question of
    // `condition` (133-140) lets `side` pick; -1 for other conditions.
    int32_t pickableOrder(int32_t condition, int32_t side) {
        static const int32_t masks[] = {508, 444, 384, 764, 700, 640, 1020, 896};
        if (condition < 133 || condition > 140) return -1;
        CardBattle* b = battle();
        if (!CARDGAME_markSlotsByColor(b, screen(), side, masks[condition - 133])) return -1;
        for (int32_t i = 0; i < 2 * CARD_ROW_USED; i++)
            if (b->effectStep.eligible[i]) return b->players[i / CARD_ROW_USED].slots[i % CARD_ROW_USED].order;
        return -1;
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
            if (id != 13) before[side * CARD_DECK_SIZE + PLAYED]++;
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

// Rows whose steps act on piles, colour values and table cards without a
// card choice, each checked in full against the python model: hands, decks,
// discards, colour values, table rows (cards, owners, AP, HP, bonuses) and
// the computer's draw plan. The player's deck after step 68 is shuffled, so
// there only its cards (not their order) are compared.
TEST_F(CardEffectRows, PileAndColourRowsEndAsThePythonModelSays) {
    const int32_t rows[] = {0,  2,  3,  4,  6,  9,  10, 12, 14, 15, 16, 18, 19, 20, 21, 22, 26, 28, 30,
                            31, 33, 34, 35, 38, 40, 41, 46, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59};
    CardBattle* b = battle();
    for (int32_t id : rows)
        for (int32_t side = 0; side < 2; side++) {
            SCOPED_TRACE("row " + std::to_string(id) + " side " + std::to_string(side));
            layBoth(id);
            // Colour values apart, so that a change to the wrong one shows;
            // one value at 98 and one at 1 to meet both limits (but for the
            // drain, which takes 17 frames a point).
            for (int32_t s = 0; s < 2; s++)
                for (int32_t c = 0; c < 5; c++) b->sides[s].pile.points[c] = (uint8_t)(3 + 2 * c + s);
            if (id != 34) b->sides[side].pile.points[2] = 98;
            b->sides[side ^ 1].pile.points[1] = 1;
            // The state must be one the row's play condition accepts.
            b->record.playCount = 1;
            const int32_t target = pickableOrder(CARDGAME_getEffectField(id, 0, 0), side);
            b->record.plays[0] = CardPlay{(int16_t)(side * CARD_DECK_SIZE + PLAYED), 0, (uint8_t)side,
                                          (uint8_t)CARDGAME_getEffectField(id, 3, 0), (uint8_t)(target < 0 ? 0 : target)};
            ASSERT_EQ(0, CARDGAME_checkPlayCondition(b, screen(), CARDGAME_getEffectField(id, 1, 0)));
            State expect = model(id, side);
            ASSERT_FALSE(expect.empty());
            ASSERT_TRUE(resolve(id, side, target));
            State got = dump();
            if (id == 35 && side == 0) {
                std::sort(expect["deck0"].begin(), expect["deck0"].end());
                std::sort(got["deck0"].begin(), got["deck0"].end());
            }
            for (const auto& [key, values] : expect) EXPECT_EQ(values, got[key]) << key;
        }
}

}  // namespace
