// The opponent's row and deck in the running program: rows built by a python3
// model are served as the opponent file, the match is entered through the main
// loop, and the loaded state, the scripted deck order over three rounds and
// the player's shuffle are checked against what the model predicts.
#include "cardgame/card_battle.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "card_battle_run.h"
#include "fixtures/disc_builder.h"
#include "engine/game_state.h"

#include <gtest/gtest.h>
#include "qzk_test_paths.h"

namespace {

using Model = std::map<std::string, std::vector<int32_t>>;

// In the process's own folder: ctest runs test processes side by side, and a
// file another process is still writing must never be read.
std::string modelDir() { return discScratch("opponents"); }

// Runs the python3 script on the first call and keeps its output for the rest of the process. The
// script's folder argument receives both opponents.txt, parsed here, and opponents.bin, read by
// rows(). If the command fails the map stays empty, so callers assert that it is not empty, and a
// later call runs the script again.
const Model& model() {
    static Model m;
    if (!m.empty()) return m;
    std::string dir = modelDir();
    std::string cmd = "mkdir -p " + dir + " && python3 " QZK_SOURCE_DIR "/tests/src/cardgame/card_battle/opponents_model.py " + dir;
    if (system(cmd.c_str()) != 0) return m;
    std::ifstream in(dir + "/opponents.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        // Each line is a key followed by integers. The entry is made before any value is read, so
        // a key without numbers still exists, with an empty list.
        std::vector<int32_t>& values = m[key];
        int32_t v;
        while (words >> v) values.push_back(v);
    }
    return m;
}

// Reads the file that model() has the script write, so model() must have succeeded first. A file
// that cannot be opened gives an empty vector.
std::vector<uint8_t> rows() {
    std::ifstream in(modelDir() + "/opponents.bin", std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class CardOpponents : public qzktest::CardBattleRun {
  protected:
    // Opponent numbers start at 1 while the model's rows start at 0, so row r is met as opponent r
    // + 1. The file has to be served before the match is entered, because the row is loaded on the
    // way in.
    void enterAgainst(int32_t opponent) {
        ASSERT_FALSE(model().empty());
        serve(CARD_OPPONENT_FILE, rows());
        enterMatch(opponent);
        ASSERT_NE(nullptr, battle());
    }
    // at() throws for an unknown key, so a key the model did not write fails the test instead of
    // being compared with an empty list.
    const std::vector<int32_t>& expect(const std::string& key) { return model().at(key); }
};

TEST_F(CardOpponents, RowsLoadTheirDeckPlansCounterListLevelAndPrize) {
    for (int32_t r = 0; r < 3; r++) {
        SCOPED_TRACE(r);
        reset();
        enterAgainst(r + 1);
        CardBattle* b = battle();
        std::string key = "row" + std::to_string(r);
        EXPECT_EQ(expect(key + ".deck"), std::vector<int32_t>(b->opponentDeck, b->opponentDeck + 40));
        std::vector<int32_t> plans;
        // Three numbers per deck place, flattened in the order of the model's plans line: kind,
        // flagged, priority.
        for (const CardPlan& p : b->opponentPlans) plans.insert(plans.end(), {p.kind, p.flagged, p.priority});
        EXPECT_EQ(expect(key + ".plans"), plans);
        const std::vector<int32_t>& counters = expect(key + ".counters");
        // The model's list sets the length compared; entries of counterCards beyond it are not
        // checked.
        EXPECT_EQ(counters, std::vector<int32_t>(b->counterCards, b->counterCards + counters.size()));
        EXPECT_EQ(expect(key + ".level")[0], b->opponentLevel);
        EXPECT_EQ(expect(key + ".level")[0], screen()->opponentLevel);
        EXPECT_EQ(expect(key + ".prize")[0], b->prize);
        for (int32_t i = 0; i < 40; i++) EXPECT_EQ(i, b->opponentDraws[i].order);
    }
}

// A row that holds nothing back is a fault of the file, told once however
// often that opponent is met (row 0 here; the model's row 2 is told by the
// tests that meet it).
TEST_F(CardOpponents, ARowAllInGroup7IsToldOnce) {
    ASSERT_FALSE(model().empty());
    std::vector<uint8_t> bytes = rows();
    ASSERT_GE(bytes.size(), (size_t)CARD_OPPONENT_BYTES);
    // A deck place takes four bytes with its group in the third, so place 0 has it at byte 2 and
    // place 39 at byte 158. Only the first row is changed, the one opponent 1 uses.
    for (int32_t i = 0; i < 40; i++) bytes[4 * i + 2] = 7;
    // The capture spans all three duels, so a second message from a later duel would be seen too.
    testing::internal::CaptureStderr();
    for (int32_t duel = 0; duel < 3; duel++) {
        reset();
        serve(CARD_OPPONENT_FILE, bytes);
        enterMatch(1);
        ASSERT_NE(nullptr, battle());
        EXPECT_EQ(7, battle()->opponentDraws[0].group);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string told = "every deck place is in group 7";
    const size_t at = err.find(told);
    EXPECT_NE(std::string::npos, at) << err;
    // Searching again from one past the first hit proves there is no second one. If the first
    // search found nothing, at + 1 wraps to 0 and this check passes, leaving the one above to
    // report the failure.
    EXPECT_EQ(std::string::npos, err.find(told, at + 1)) << err;
}

// Each round the opponent draws up to five due cards (or a forced number),
// plays the first, and gives the rest back at the round's end.
TEST_F(CardOpponents, TheDeckKeepsItsScriptedOrderAndDrawGroupsOverThreeRounds) {
    // Cards drawn per round for each row; 0 means the number is worked out from the draw limits
    // instead.
    const int32_t forced[3] = {0, 0, 2};
    for (int32_t r = 0; r < 3; r++) {
        SCOPED_TRACE(r);
        reset();
        enterAgainst(r + 1);
        CardBattle* b = battle();
        CardPile& p = b->sides[1].pile;
        if (r == 2) {  // every place of the third row is in the reserve
            for (CardDraw& d : b->opponentDraws) ASSERT_EQ(7, d.group);
        }
        // The pile holds indexes into the battle's card list, not card numbers; the opponent's
        // cards are entries 40 to 79 there.
        for (int32_t i = 0; i < 40; i++) p.deck[i] = (int16_t)(40 + i);
        p.deckTop = 0;
        p.deckCount = 40;
        p.handCount = 0;
        b->round = 0;
        // Needed before the first draw, since the draw size below reads drawEnd.
        CARDGAME_findOpponentDeckLimits(b);
        for (int32_t rnd = 0; rnd < 3; rnd++) {
            std::string key = "rounds" + std::to_string(r) + "." + std::to_string(rnd);
            // With drawEnd 6 and deckTop 0 this is min(5, 6), so five cards are drawn; with
            // drawEnd 3 it would be three.
            int32_t k = forced[r] ? forced[r] : std::min(5, b->drawEnd - p.deckTop);
            for (int32_t i = 0; i < k; i++) p.hand[i] = p.deck[p.deckTop + i];
            p.handCount = (int16_t)k;
            p.deckTop = (int16_t)(p.deckTop + k);
            p.deckCount = (int16_t)(p.deckCount - k);
            // Playing the first card moves the others down one place. The guard keeps an empty
            // hand from reaching a count of -1.
            if (p.handCount > 0) {
                for (int32_t i = 1; i < p.handCount; i++) p.hand[i - 1] = p.hand[i];
                p.handCount--;
            }
            CARDGAME_returnOpponentHand(b, items());
            // The limits are found again after the round number rises, so the model's lines for
            // round n describe the state ready for round n + 1.
            b->round++;
            CARDGAME_findOpponentDeckLimits(b);
            EXPECT_EQ(expect(key + ".deck"), std::vector<int32_t>(p.deck, p.deck + 40)) << key;
            std::vector<int32_t> draws;
            for (const CardDraw& d : b->opponentDraws) draws.insert(draws.end(), {d.order, d.group});
            EXPECT_EQ(expect(key + ".draws"), draws) << key;
            EXPECT_EQ(expect(key + ".limits"),
                      (std::vector<int32_t>{p.deckTop, p.deckCount, b->drawEnd, b->reserveStart}))
                << key;
            EXPECT_EQ(0, p.handCount);
        }
    }
}

TEST_F(CardOpponents, TheShuffleDrawsTwoNumbersPerSwapOverTheUndrawnPart) {
    reset();
    enterAgainst(1);
    CardBattle* b = battle();
    // Makes sure the call through the pointer below runs this very function.
    ASSERT_EQ(CARDGAME_shufflePile, b->shufflePile);
    std::vector<uint16_t> saved(RANDOM_TABLE, RANDOM_TABLE + RANDOM_TABLE_SIZE);
    int32_t savedIndex = RANDOM.index;
    // A fixed table makes the shuffle repeatable; the mask keeps 12 bits, so entry 1 is 3827.
    for (int32_t i = 0; i < RANDOM_TABLE_SIZE; i++) RANDOM_TABLE[i] = (uint16_t)(((uint64_t)i * 2654435761u >> 7) & 0xFFF);
    // Start and count: the whole deck, the part left after three draws, and a single card in the
    // middle and at the last place.
    const int32_t cases[4][2] = {{0, 40}, {3, 37}, {10, 1}, {39, 1}};
    for (const auto& c : cases) {
        CardPile& p = b->sides[0].pile;
        for (int32_t i = 0; i < 40; i++) p.deck[i] = (int16_t)i;
        RANDOM.index = 100;
        b->shufflePile(b, c[0], c[1]);
        std::vector<int32_t> got(p.deck, p.deck + 40);
        // The count of numbers drawn is compared as a 41st value. The mask keeps the difference
        // right if the index wrapped at 4096.
        got.push_back((RANDOM.index - 100) & 0xFFF);
        EXPECT_EQ(expect("shuffle." + std::to_string(c[0]) + "." + std::to_string(c[1])), got);
    }
    // The table and index are global, so they are put back for the tests that follow in this
    // process.
    std::copy(saved.begin(), saved.end(), RANDOM_TABLE);
    RANDOM.index = savedIndex;
}

TEST_F(CardOpponents, TheChosenDeckOrTheDefaultForAnEmptySlotBecomesThePlayersShuffledPile) {
    for (int32_t slot : {1, 2}) {
        SCOPED_TRACE(slot);
        reset();
        enterAgainst(1);
        CardBattle* b = battle();
        for (int32_t i = 0; i < 40; i++) GAME.decks[1].cards[i] = (int16_t)(100 + i);
        // A first card of 0 is what marks this slot as empty, which should bring in the default
        // deck.
        GAME.decks[2].cards[0] = 0;
        b->deckChoice = (int16_t)slot;
        int32_t before = RANDOM.index;
        CARDGAME_loadChosenDeck(b, items());
        // Two numbers for each of 40 swaps; the opponent's deck draws none.
        EXPECT_EQ(80, (RANDOM.index - before) & 0xFFF);
        for (int32_t i = 0; i < 40; i++) {
            // Saved decks hold card numbers one higher than the battle uses, so a saved 100 is
            // loaded as 99. The default deck is taken as it stands.
            int32_t want = slot == 1 ? 99 + i : CARDGAME_defaultDeck[i];
            EXPECT_EQ(want, b->playerDeck[i]);
            EXPECT_EQ(want, b->cards[i]);
            // The shared card list has the player's 40 cards first and the opponent's 40 after
            // them.
            EXPECT_EQ(expect("row0.deck")[i], b->cards[40 + i]);
        }
        EXPECT_EQ(189, b->cardCount);
        // Sorting a copy shows that the shuffle lost and doubled no index, without depending on
        // the order it produced.
        std::vector<int32_t> mine(b->sides[0].pile.deck, b->sides[0].pile.deck + 40);
        std::sort(mine.begin(), mine.end());
        for (int32_t i = 0; i < 40; i++) {
            EXPECT_EQ(i, mine[i]);
            EXPECT_EQ(40 + i, b->sides[1].pile.deck[i]);
        }
        EXPECT_EQ(6, b->drawEnd);
        EXPECT_EQ(30, b->reserveStart);
        EXPECT_EQ(40, screen()->panels[0].deckCount);
        EXPECT_EQ(40, screen()->panels[1].deckCount);
    }
}

TEST_F(CardOpponents, TheNextRoundGivesTheHandsBackAndShufflesOnlyThePlayersUndrawnCards) {
    reset();
    enterAgainst(1);
    CardBattle* b = battle();
    b->deckChoice = 1;
    for (int32_t i = 0; i < 40; i++) GAME.decks[1].cards[i] = (int16_t)(100 + i);
    CARDGAME_loadChosenDeck(b, items());
    CardPile& mine = b->sides[0].pile;
    CardPile& theirs = b->sides[1].pile;
    for (int32_t i = 0; i < 40; i++) mine.deck[i] = (int16_t)i;
    // Ten drawn: eight in the hand (given back), two already played.
    mine.deckTop = 10, mine.deckCount = 30, mine.handCount = 8;
    for (int32_t i = 0; i < 8; i++) mine.hand[i] = (int16_t)(2 + i);
    // Five drawn, with 41 to 44 still in hand and 40 played; giving four back moves the top from 5
    // to 1.
    theirs.deckTop = 5, theirs.deckCount = 35, theirs.handCount = 4;
    for (int32_t i = 0; i < 4; i++) theirs.hand[i] = (int16_t)(41 + i);
    // Set to values other than zero, like the totals below, so that the checks for zero show they
    // were really cleared.
    b->keptCard = 3, b->keptCount = 2;
    b->sides[0].pile.hpTotal = 50, b->sides[1].pile.apTotal = 20;
    int32_t before = RANDOM.index;
    CARDGAME_startNextRound(b, items());
    // As many numbers as for a full deck, although only 38 cards are undrawn, and just enough for
    // one shuffle: the opponent's pile is not shuffled.
    EXPECT_EQ(80, (RANDOM.index - before) & 0xFFF);
    // The eight cards given back move the top from 10 to 2 and raise the count from 30 to 38.
    EXPECT_EQ(2, mine.deckTop);
    EXPECT_EQ(38, mine.deckCount);
    EXPECT_EQ(0, mine.handCount);
    EXPECT_EQ(0, mine.deck[0]);  // played cards stay below the top
    EXPECT_EQ(1, mine.deck[1]);
    EXPECT_EQ(1, b->round);
    EXPECT_EQ(0, b->keptCard);
    EXPECT_EQ(0, b->keptCount);
    for (const CardSide& side : b->sides) EXPECT_EQ(0, side.pile.apTotal + side.pile.hpTotal);
    EXPECT_EQ(0, theirs.handCount);
    EXPECT_EQ(1, theirs.deckTop);
    EXPECT_EQ(38, screen()->panels[0].deckCount);
}

}  // namespace
