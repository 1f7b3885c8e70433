// Whole matches in the running program: the battle entered through the main
// loop plays its own flow, driven only by pad presses (a player who confirms
// every question and puts out one card a round), against an opponent row
// built by python3; rounds, totals, wins, the match's end and the prize are
// checked against the rules worked out from the rows on the table.
#include "cardgame/card_battle.h"

#include <unistd.h>
#include <fstream>
#include <iterator>

#include "card_battle_run.h"
#include "engine/card_drawer.h"
#include "engine/conditions.h"
#include "engine/game_state.h"
#include "engine/random.h"
#include "fixtures/added_cards.h"
#include "fixtures/disc_builder.h"

#include <gtest/gtest.h>

namespace {

enum : uint16_t { BUTTON_UP = 1 << 4, BUTTON_DOWN = 1 << 6, BUTTON_MENU = 1 << 12, BUTTON_CONFIRM = 1 << 13, BUTTON_DONE = 1 << 15 };

// Card numbers 401-405, added cards: 401-404 put out on the table, free of
// points; 405 an option card played after the put-out.
struct {
    CardImage& operator[](int i) const { return *addedCard(401 + i); }
} gMatchCards;

// The effect of 405: +10/+10 to the row of the side that played it.

void setMatchCard(int32_t number, int32_t color, int32_t ap, int32_t hp, int32_t combo) {
    CardImage& c = gMatchCards[number - 401];
    c = CardImage{};
    c.color = (uint8_t)color;
    c.ap = (uint8_t)ap;
    c.hp = (uint8_t)hp;
    c.kind = 16;
    c.rank = (int16_t)number;
    c.comboCard = (int16_t)combo;
}

// Opponent rows by python3: every place group 1 and plan kind 1 (places 3-5
// `next3Kind`); `first3` for places 0-2, `next3` for places 3-5, `rest` for
// the others; prize number 2.
std::vector<uint8_t> opponentRows(int32_t first3, int32_t rest, int32_t next3 = 0, int32_t next3Kind = 1) {
    if (!next3) next3 = rest;
    std::string path = discScratch("match_rows.bin");
    std::string cmd = "python3 -c \"import struct,sys\n"
                      "row=b''.join(struct.pack('<HBB', " + std::to_string(first3) + " if i<3 else " +
                      std::to_string(next3) + " if i<6 else " + std::to_string(rest) + ", 1, " + std::to_string(next3Kind) +
                      " if 3<=i<6 else 1) for i in range(40))\n"
                      "row+=struct.pack('<20h', *([0]*20))+struct.pack('<B3xi', 7, 2)\n"
                      "assert len(row)==208\n"
                      "open(sys.argv[1],'wb').write(row*170)\" " + path;
    if (system(cmd.c_str()) != 0) return {};
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(path.c_str());
    return bytes;
}

struct RoundSeen {
    int32_t rows[2] = {0, 0};
    int32_t totals[4] = {0, 0, 0, 0};  // after the sets: AP, HP of the player, then the opponent
    int32_t hpAfter[2] = {0, 0};        // after the attacks
    int32_t winner = -1;
    int32_t wins[2] = {0, 0};
    // What announced the result: the message window's text, or window 5's.
    int32_t message = -1, window5 = -1;
};

class CardMatch : public qzktest::CardBattleRun {
  protected:
    std::vector<RoundSeen> rounds;
    int32_t frame = 0;
    bool quit = false;
    int32_t wantedDeck = -1;  // chosen with down presses (one more than needed), when set
    bool pressedPast = false;
    bool upPressed = false;
    int32_t menuCursorAfterUp = -1;
    int32_t deckCounts[2] = {-1, -1};  // forced before the deal, when set
    int32_t flagAtHandOver = -1;  // the field takes the flag over on its first frame

    std::vector<uint16_t> savedTable;
    int32_t savedIndex = 0;

    void SetUp() override {
        CardBattleRun::SetUp();
        addedCardsInstall(405);
        holdMatch = false;
        // A number table of its own, so the first pick and the shuffles draw.
        savedTable.assign(RANDOM_TABLE, RANDOM_TABLE + RANDOM_TABLE_SIZE);
        savedIndex = RANDOM.index;
        for (int32_t i = 0; i < RANDOM_TABLE_SIZE; i++) RANDOM_TABLE[i] = (uint16_t)((i * 1237 + 91) & 0xFFF);
        RANDOM.index = 7;
    }
    void TearDown() override {
        std::copy(savedTable.begin(), savedTable.end(), RANDOM_TABLE);
        RANDOM.index = savedIndex;
        addedCardsClear();
        CardBattleRun::TearDown();
    }

    void deck(int32_t number) {
        for (int i = 0; i < CARD_DECK_SIZE; i++) GAME.decks[0].cards[i] = (int16_t)number;
    }

    // The button the player presses this frame (every other frame nothing,
    // so each press is a new one).
    uint16_t button(CardBattle* b) {
        if (frame++ & 1) return 0;
        const CardStep& st = b->effectStep;
        if (wantedDeck >= 0 && b->phase == CARD_PHASE_CHOOSE_DECK && b->phaseStep == 9) {
            if (b->deckChoice < wantedDeck || !pressedPast) {
                pressedPast = b->deckChoice == wantedDeck;
                return BUTTON_DOWN;
            }
            return BUTTON_CONFIRM;
        }
        if (quit && b->run == CARD_RUN_MENU) {
            const CardRecord& r = b->record;
            if (r.menuState == 3) {
                if (menuCursorAfterUp < 0 && r.menuCursor == 0) {
                    upPressed = true;
                    return BUTTON_UP;
                }
                if (upPressed && menuCursorAfterUp < 0) menuCursorAfterUp = r.menuCursor;
                return r.menuCursor == 4 ? BUTTON_CONFIRM : BUTTON_UP;
            }
            if (r.menuState == 9) return st.choice != 0 ? BUTTON_UP : BUTTON_CONFIRM;
            return 0;
        }
        // The menu opens from the put-out's pick.
        if (quit && b->run == CARD_RUN_STEP && st.id == 154) return st.state == 3 ? BUTTON_MENU : 0;
        // The put-out: pick the first card, then done, then yes.
        if (b->run == CARD_RUN_STEP && st.id == 154) {
            if (st.state == 7) return BUTTON_CONFIRM;
            if (st.count == 0) return st.state == 3 ? BUTTON_CONFIRM : 0;
            return BUTTON_DONE;
        }
        return BUTTON_CONFIRM;
    }

    void watch(CardBattle* b) {
        if (b->phase == CARD_PHASE_FIRST_PICK && deckCounts[0] >= 0)
            for (int32_t side = 0; side < 2; side++) {
                b->sides[side].pile.deckCount = (int16_t)deckCounts[side];
                b->sides[side].pile.deckTop = (int16_t)(CARD_DECK_SIZE - deckCounts[side]);
            }
        if (b->phase != CARD_PHASE_END_ROUND || b->run != CARD_RUN_PHASE) return;
        if ((int32_t)rounds.size() <= b->round) rounds.resize(b->round + 1);
        RoundSeen& r = rounds[b->round];
        const CardPile& p0 = b->sides[0].pile;
        const CardPile& p1 = b->sides[1].pile;
        if (b->phaseStep == 9) {
            r.rows[0] = b->players[0].slotCount;
            r.rows[1] = b->players[1].slotCount;
            int32_t t[4] = {p0.apTotal, p0.hpTotal, p1.apTotal, p1.hpTotal};
            std::copy(t, t + 4, r.totals);
        }
        if (b->phaseStep == 10 || b->phaseStep == 11) {
            r.hpAfter[0] = p0.hpTotal;
            r.hpAfter[1] = p1.hpTotal;
        }
        if (b->phaseStep == 12) {
            r.winner = b->roundWinner;
            r.wins[0] = p0.wins;
            r.wins[1] = p1.wins;
            if (const CardScreen* s = screen()) {
                r.message = s->message.state ? s->message.message : -1;
                r.window5 = s->windows[5].state ? s->windows[5].value : -1;
            }
        }
    }

    // Plays until the battle hands back to the field; false when it does not.
    bool play(int32_t frames) {
        onFrame = [this] {
            CardBattle* b = battle();
            padPressed = button(b);
            watch(b);
        };
        for (int i = 0; i < frames; i++) {
            if (GAME.funcs.getMode() != FIELD_MODE) flagAtHandOver = FLAGS_00.pendingFlag10;
            run(1);
            if (GAME.funcs.getMode() == FIELD_MODE) return true;
        }
        return false;
    }
};

TEST_F(CardMatch, CreatureDecksPlayToTwoRoundWinsAndThePrize) {
    setMatchCard(401, 1, 90, 90, 0);   // the player's: one strong card a round
    setMatchCard(402, 2, 1, 1, 0);     // the opponent's weak cards
    setMatchCard(403, 3, 4, 5, 290);   // three copies of a card with a combo card: a set
    std::vector<uint8_t> rows = opponentRows(403, 402);
    ASSERT_EQ(170u * 208u, rows.size());
    serve(CARD_OPPONENT_FILE, rows);
    deck(401);
    *pcItemCountRef(361) = 3;
    enter(1);
    ASSERT_TRUE(play(60000));
    ASSERT_EQ(2u, rounds.size());
    for (size_t i = 0; i < rounds.size(); i++) {
        SCOPED_TRACE(i);
        const RoundSeen& r = rounds[i];
        // The player puts out one card; the computer six free ones.
        EXPECT_EQ(1, r.rows[0]);
        EXPECT_EQ(6, r.rows[1]);
        EXPECT_EQ(90, r.totals[0]);
        EXPECT_EQ(90, r.totals[1]);
        // Round 0 holds the three copies (a set: their sums again, no bonus
        // of 20 for three); round 1 only weak cards.
        const int32_t ap1 = i == 0 ? 3 * 4 + 3 + 3 * 4 : 6;
        const int32_t hp1 = i == 0 ? 3 * 5 + 3 + 3 * 5 : 6;
        EXPECT_EQ(ap1, r.totals[2]);
        EXPECT_EQ(hp1, r.totals[3]);
        EXPECT_EQ(std::max(0, 90 - ap1), r.hpAfter[0]);
        EXPECT_EQ(std::max(0, hp1 - 90), r.hpAfter[1]);
        EXPECT_EQ(0, r.winner);
        EXPECT_EQ((int32_t)i + 1, r.wins[0]);
        EXPECT_EQ(0, r.wins[1]);
    }
    EXPECT_EQ(4, *pcItemCountRef(361));
    EXPECT_EQ(1, flagAtHandOver);
}

// Equal HP totals after the attacks: the round is the opponent's, told by
// the tie's own message, and two such rounds lose the match.
TEST_F(CardMatch, ATiedRoundGoesToTheOpponentWithTheTiesMessage) {
    setMatchCard(401, 1, 90, 90, 0);  // the player's one card: 90/90
    setMatchCard(402, 2, 15, 15, 0);  // the computer's six: 90/90 in all
    serve(CARD_OPPONENT_FILE, opponentRows(402, 402));
    deck(401);
    *pcItemCountRef(361) = 3;
    enter(1);
    ASSERT_TRUE(play(60000));
    ASSERT_EQ(2u, rounds.size());
    for (size_t i = 0; i < rounds.size(); i++) {
        SCOPED_TRACE(i);
        const RoundSeen& r = rounds[i];
        EXPECT_EQ(1, r.rows[0]);
        EXPECT_EQ(6, r.rows[1]);
        EXPECT_EQ((std::vector<int32_t>{90, 90, 90, 90}), std::vector<int32_t>(r.totals, r.totals + 4));
        EXPECT_EQ(0, r.hpAfter[0]);
        EXPECT_EQ(0, r.hpAfter[1]);
        EXPECT_EQ(1, r.winner);
        EXPECT_EQ(0, r.wins[0]);
        EXPECT_EQ((int32_t)i + 1, r.wins[1]);
        EXPECT_EQ(18, r.message);
        EXPECT_EQ(-1, r.window5);
    }
    EXPECT_EQ(3, *pcItemCountRef(361));  // no prize
    EXPECT_EQ(0, flagAtHandOver);
}

TEST_F(CardMatch, TheComputerLeadsAfterThePutOutUntilItsRowIsWorthMore) {
    addedCardsInstall(405, {405});
    setMatchCard(401, 1, 90, 90, 0);
    setMatchCard(402, 2, 1, 1, 0);
    setMatchCard(403, 3, 4, 5, 290);
    setMatchCard(405, 1, 0, 0, 0);
    gMatchCards[4].kind = 1;
    (*addedEffect(405)) = CardEffect{};
    (*addedEffect(405)).condition = 112;
    (*addedEffect(405)).target = 1;
    (*addedEffect(405)).script[0] = 92;
    (*addedEffect(405)).script[1] = 94;
    // 405 is a card the computer leads with after the put-out.
    serve(CARD_OPPONENT_FILE, opponentRows(403, 402, 405, 3));
    deck(401);
    enter(1);
    ASSERT_TRUE(play(60000));
    ASSERT_FALSE(rounds.empty());
    const RoundSeen& r = rounds[0];
    // Three copies of 403 on the table (a set: worth 2 x 27 = 54 against the
    // player's 180). The computer leads with 405 while its row is worth no
    // more than the player's: after one play 2 x 87 = 174, after the second
    // 2 x 147 = 294, and it passes. The set adds its sums again.
    EXPECT_EQ(3, r.rows[1]);
    EXPECT_EQ(2 * 3 * 24, r.totals[2]);
    EXPECT_EQ(2 * 3 * 25, r.totals[3]);
    EXPECT_EQ(0, r.hpAfter[0]);
    EXPECT_EQ(2 * 3 * 25 - 90, r.hpAfter[1]);
    EXPECT_EQ(1, r.winner);
    EXPECT_EQ(1, r.wins[1]);
    EXPECT_EQ(nullptr, battle());  // the match ended
}

TEST_F(CardMatch, TheDeckChoiceShowsThreeDeckWindowsAndLoadsTheChosenDeck) {
    setMatchCard(401, 1, 90, 90, 0);
    setMatchCard(402, 2, 90, 90, 0);
    setMatchCard(403, 3, 90, 90, 0);
    serve(CARD_OPPONENT_FILE, opponentRows(401, 401));
    for (int d = 0; d < 3; d++)
        for (int i = 0; i < CARD_DECK_SIZE; i++) GAME.decks[d].cards[i] = (int16_t)(401 + d + (d == 2 && i < 4 ? -2 : 0));
    wantedDeck = 2;
    std::vector<int32_t> frames;
    int32_t counts[6] = {0};
    onDraw = [&](Layer* layer) {
        CardBattle* b = battle();
        if (!b || b->phase != CARD_PHASE_CHOOSE_DECK || b->phaseStep != 9 || !frames.empty()) return;
        frames = qzktest::framesOf(qzktest::drawnAt(layer, 1), 'F');
        if (CardDeckWindow* w = reinterpret_cast<CardDeckWindow*>(items()->deckWindows[2]))
            std::copy(w->counts, w->counts + 6, counts);
    };
    enter(1);
    for (int i = 0; i < 3000 && battle() && battle()->phase != CARD_PHASE_FIRST_PICK; i++) {
        padPressed = button(battle());
        run(1);
    }
    padPressed = 0;
    CardBattle* b = battle();
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(2, b->deckChoice);  // down from the last deck stays there
    EXPECT_EQ(402, b->playerDeck[10]);
    EXPECT_EQ(400, b->playerDeck[0]);
    EXPECT_EQ(36, counts[2]);
    EXPECT_EQ(4, counts[0]);
    EXPECT_EQ(3, std::count(frames.begin(), frames.end(), 69));
    EXPECT_EQ(3, std::count(frames.begin(), frames.end(), 70));
    EXPECT_EQ(1, std::count(frames.begin(), frames.end(), 71));
    // The windows and the marker close before the first pick.
    EXPECT_EQ(nullptr, items()->marker);
    for (Task* w : items()->deckWindows) EXPECT_EQ(nullptr, w);
}

TEST_F(CardMatch, DealsWithTooSmallADeckDecideTheMatch) {
    struct Case {
        int32_t player, opponent;
        bool won;
    } cases[] = {{6, 5, true}, {5, 5, false}, {5, 6, false}};
    setMatchCard(401, 1, 90, 90, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player * 10 + c.opponent);
        reset();
        holdMatch = false;
        rounds.clear();
        serve(CARD_OPPONENT_FILE, opponentRows(401, 401));
        deck(401);
        *pcItemCountRef(361) = 3;
        deckCounts[0] = c.player;
        deckCounts[1] = c.opponent;
        enter(1);
        ASSERT_TRUE(play(20000));
        EXPECT_TRUE(rounds.empty());  // no round was played
        EXPECT_EQ(c.won ? 4 : 3, *pcItemCountRef(361));
        EXPECT_EQ(c.won ? 1 : 0, flagAtHandOver);
    }
    deckCounts[0] = deckCounts[1] = -1;
}

TEST_F(CardMatch, AQuitFromTheBattleMenuIsALoss) {
    setMatchCard(401, 1, 90, 90, 0);
    serve(CARD_OPPONENT_FILE, opponentRows(401, 401));
    deck(401);
    *pcItemCountRef(361) = 3;
    quit = true;
    enter(1);
    ASSERT_TRUE(play(20000));
    EXPECT_EQ(4, menuCursorAfterUp);  // up from row 0 goes to the last row
    EXPECT_TRUE(rounds.empty());
    EXPECT_EQ(3, *pcItemCountRef(361));
    EXPECT_EQ(0, flagAtHandOver);
}

}  // namespace
