// The computer opponent's deck: its row of the opponent file turned into the
// battle's opponent state, the scripted deck order kept from round to round
// (the opponent's deck is never shuffled), and the shuffle and exchange sorts
// the battle shares.
#include "cardgame/card_battle.h"

#include <cstdio>
#include <set>
#include <utility>

#include "cardgame/card_ids.h"
#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/random.h"
#include "shared/le_bytes.h"

namespace {

// Loads one opponent's row into the battle and keeps that deck's scripted order between rounds,
// along with the player's shuffle and a general card sort. Each opponent deck place has a draw
// entry with a group and an order number, and the two must move together. Groups up to the round's
// limit may be drawn, while group 7 at the end of the deck is the reserve. CARDGAME_loadOpponent
// has to run before CARDGAME_loadChosenDeck, which uses the opponent's cards and groups. Between
// rounds the hands go back under the old round number, and only then are the round and the limits
// moved on.
enum {
    ROW_COUNTERS = 160,
    ROW_LEVEL = 200,
    ROW_PRIZE = 204,
    COUNTER_ENTRIES = 20,
    OWN_COUNTERS_MAX = 12,  // then the 15 bytes of the standard list fill the 27
    GROUP_RESERVE = 7,
    SHUFFLE_SWAPS = 40,
};

// The highest group that may be drawn: 2 in round 0, 4 in round 1 and 6 in round 2, so the reserve
// group 7 stays out in those rounds.
int32_t dueGroup(const CardBattle* b) { return b->round * 2 + 2; }

CardPile& opponentPile(CardBattle* b) { return b->sides[CARD_SIDE_OPPONENT].pile; }

void loadCounters(CardBattle* b, const uint8_t* row) {
    int32_t i = 0;
    for (; i < OWN_COUNTERS_MAX; i++) {
        int32_t entry = leS16(row + ROW_COUNTERS + 2 * i);
        if (entry == 0) break;
        // File entries are one higher than the card they name, because 0 ends the list: an entry
        // of 5 is stored as 4.
        b->counterCards[i] = (uint8_t)(entry - 1);
    }
    if (i == OWN_COUNTERS_MAX && leS16(row + ROW_COUNTERS + 2 * i) != 0)
        fprintf(stderr,
                "cardgame: file %d row %d: the counter list has no end within its first 13 entries; "
                "the first 12 are kept, then the standard list\n",
                CARD_OPPONENT_FILE, b->arg - 1);
    // The standard list follows straight after the opponent's own: with 3 own entries it fills
    // places 3 to 17.
    for (int32_t k = 0; k < 15; k++) b->counterCards[i + k] = CARDGAME_standardCounters[k];
}

// The plan of the card in an opponent image slot; any other slot has none.
CardPlan planOf(const CardBattle* b, int32_t slot) {
    // Opponent slots come after the player's, so the first opponent card is slot CARD_DECK_SIZE
    // and has place 0.
    int32_t place = slot - CARD_DECK_SIZE;
    return place >= 0 && place < CARD_DECK_SIZE ? b->opponentPlans[place] : CardPlan{0, 0, 0};
}

// Swaps a card together with its draw entry. Swapping the deck alone would give each card the
// other's group and order.
void exchangeDeck(CardBattle* b, int32_t i, int32_t j) {
    CardPile& p = opponentPile(b);
    std::swap(p.deck[i], p.deck[j]);
    std::swap(b->opponentDraws[i], b->opponentDraws[j]);
}

}  // namespace

void CARDGAME_loadOpponent(CardBattle* b) {
    b->opponents = FILE_CACHE.load(CARD_OPPONENT_FILE);
    if (!b->opponents || b->arg < 1) return;  // the entry has refused the duel already
    // arg counts from 1, so an arg of 1 reads the row at offset 0.
    const uint8_t* row = b->opponents + (size_t)(b->arg - 1) * CARD_OPPONENT_BYTES;
    b->opponentLevel = row[ROW_LEVEL];
    // The top byte is made unsigned before the shift, since 128 or more shifted by 24 would
    // overflow an int. Such a value turns negative and is caught by the range check.
    int32_t prize = (int32_t)(row[ROW_PRIZE] | row[ROW_PRIZE + 1] << 8 | row[ROW_PRIZE + 2] << 16 |
                              (uint32_t)row[ROW_PRIZE + 3] << 24);
    if (prize < 0 || prize >= CARD_PRIZES) {
        fprintf(stderr, "cardgame: file %d row %d: prize %d is not among the %d prizes; the first is given\n",
                CARD_OPPONENT_FILE, b->arg - 1, (int)prize, CARD_PRIZES);
        prize = 0;
    }
    b->prize = CARDGAME_prizeItems[prize];
    bool anyDue = false;
    for (int32_t i = 0; i < CARD_DECK_SIZE; i++) {
        int32_t word = leU16(row + 4 * i);
        uint8_t group = row[4 * i + 2], kind = row[4 * i + 3];
        b->opponentDraws[i] = CardDraw{(uint8_t)i, group};
        CardPlan& plan = b->opponentPlans[i];
        plan.kind = kind;
        plan.flagged = (word & 0x8000) != 0;
        // Adding the deck place makes the earlier of two cards of the same kind sort first. Only
        // kinds 1 to 7 look in the table; the others get 0.
        plan.priority = kind >= 1 && kind <= 7 ? (int16_t)(CARDGAME_priorityBases[kind] + i) : 0;
        // The low 12 bits hold the card plus one and the top bit is the flag: 0x8005 is card 4,
        // flagged. An empty entry becomes -1.
        b->opponentDeck[i] = (int16_t)((word & 0x0FFF) - 1);
        anyDue = anyDue || group != GROUP_RESERVE;
    }
    // The row is read again for every duel against it: one warning a row.
    static std::set<int32_t> told;
    if (!anyDue && told.insert(b->arg - 1).second)
        fprintf(stderr,
                "cardgame: file %d row %d: every deck place is in group 7; no card is held back between rounds\n",
                CARD_OPPONENT_FILE, b->arg - 1);
    loadCounters(b, row);
}

// Finds the first place not yet due, counting down from the deck top, and the start of the group 7
// block, counting back from the end. In round 0, a six-card deck with groups 1, 2, 2, 3, 7, 7
// would give drawEnd 3 and reserveStart 4. Run it again whenever the round or the deck top
// changes.
void CARDGAME_findOpponentDeckLimits(CardBattle* b) {
    CardPile& p = opponentPile(b);
    int32_t end = p.deckTop < 0 ? 0 : p.deckTop;
    while (end < CARD_DECK_SIZE && b->opponentDraws[end].group <= dueGroup(b)) end++;
    b->drawEnd = (uint8_t)end;
    int32_t reserve = CARD_DECK_SIZE;
    while (reserve > 0 && b->opponentDraws[reserve - 1].group == GROUP_RESERVE) reserve--;
    b->reserveStart = (uint8_t)reserve;
}

void CARDGAME_returnOpponentHand(CardBattle* b, CardBattleItems*) {
    CardPile& p = opponentPile(b);
    int32_t oldTop = p.deckTop;
    while (p.handCount > 0 && p.deckTop > 0) {
        // Both ends count down, so the hand keeps its order: a, b, c goes back with a on top.
        p.deck[--p.deckTop] = p.hand[--p.handCount];
        p.deckCount++;
    }
    if (p.handCount > 0) {
        // More cards in hand than room above the deck: none may be lost.
        fprintf(stderr, "cardgame: the opponent's hand holds %d cards more than its deck has room for\n",
                (int)p.handCount);
        p.handCount = 0;
    }
    // The returned cards get a group below the round's limit, for example 3 against 4 in round 1,
    // so the loop below moves them to the reserve too.
    for (int32_t i = p.deckTop; i < oldTop; i++) b->opponentDraws[i].group = (uint8_t)(b->round * 2 + 1);
    // deckTop does not move in this loop, so n is what bounds it if the top card stays due.
    for (int32_t n = 0; n < CARD_DECK_SIZE && p.deckTop < CARD_DECK_SIZE; n++) {
        if (b->opponentDraws[p.deckTop].group > dueGroup(b)) break;
        int32_t to = b->reserveStart - 1;
        if (to < p.deckTop) {
            // A deck all in the reserve would send the card below the deck.
            static bool told = false;
            if (!told) fprintf(stderr, "cardgame: the opponent's deck has no reserve block; its order is kept\n");
            told = true;
            break;
        }
        // Moves the top card down step by step to the last place before the reserve, and the
        // others move up one. With A and B due, A B C D becomes B C D A and then C D A B, so the
        // moved cards keep their order.
        for (int32_t i = p.deckTop; i < to; i++) exchangeDeck(b, i, i + 1);
        b->opponentDraws[to].group = GROUP_RESERVE;
    }
    // Makes this arrangement the one that CARDGAME_sortOpponentCards restores.
    for (int32_t i = 0; i < CARD_DECK_SIZE; i++) b->opponentDraws[i].order = (uint8_t)i;
}

void CARDGAME_sortOpponentHand(CardBattle* b) {
    CardPile& p = opponentPile(b);
    for (int32_t i = 0; i < p.handCount; i++)
        for (int32_t j = i + 1; j < p.handCount; j++) {
            // Both plans are read again in each turn because a swap changes the card at i.
            CardPlan a = planOf(b, p.hand[i]), c = planOf(b, p.hand[j]);
            if (c.kind < a.kind || (c.kind == a.kind && c.priority < a.priority)) std::swap(p.hand[i], p.hand[j]);
        }
}

void CARDGAME_sortOpponentCards(CardBattle* b) {
    CardPile& p = opponentPile(b);
    // Undoes earlier exchanges by sorting on the order numbers. The choice below is a place in
    // this restored order.
    for (int32_t i = p.deckTop; i < CARD_DECK_SIZE; i++)
        for (int32_t j = i + 1; j < CARD_DECK_SIZE; j++)
            if (b->opponentDraws[j].order < b->opponentDraws[i].order) exchangeDeck(b, i, j);
    int32_t choice = b->effectStep.choice;
    // Nothing chosen (-1), or no reserve block to move it to: the order stays.
    if (choice < p.deckTop || choice >= CARD_DECK_SIZE || b->reserveStart >= CARD_DECK_SIZE) return;
    exchangeDeck(b, choice, b->reserveStart);
    // The choice follows the card to its new place, so later readers still find the chosen one.
    b->effectStep.choice = b->reserveStart;
}

void CARDGAME_shufflePile(CardBattle* b, int32_t base, int32_t n) {
    if (base < 0 || base > CARD_DECK_SIZE) return;
    if (n > CARD_DECK_SIZE - base) n = CARD_DECK_SIZE - base;
    // Fewer than two cards need no swap, and a count of 0 would make the % n below divide by zero.
    if (n < 2) return;
    int16_t* deck = b->sides[CARD_SIDE_PLAYER].pile.deck;
    for (int32_t k = 0; k < SHUFFLE_SWAPS; k++) {
        int32_t x = RANDOM.next();
        int32_t y = RANDOM.next();
        std::swap(deck[base + x % n], deck[base + y % n]);
    }
}

// Sorts part of a list by card id, lowest first. The range holds the first place in its low half
// and the place after the last in its high half: 0x00050002 sorts places 2, 3 and 4. Flag 1
// carries the opponent's draw entries along and flag 2 the eligible marks.
void CARDGAME_sortCards(CardBattle* b, int16_t* list, int32_t range, int32_t flags) {
    int32_t first = range & 0xFFFF, end = (range >> 16) & 0xFFFF;
    // Every list the battle sorts (deck, hand, discards) fits in a deck's room.
    if (end > CARD_DECK_SIZE) end = CARD_DECK_SIZE;
    // A slot outside the table counts as -1 and so sorts to the front, without reading past the
    // cards.
    auto id = [b](int16_t slot) { return slot >= 0 && slot < CARD_ID_TABLE ? b->cards[slot] : -1; };
    for (int32_t i = first; i + 1 < end; i++)
        for (int32_t j = i + 1; j < end; j++) {
            if (id(list[j]) >= id(list[i])) continue;
            std::swap(list[i], list[j]);
            if (flags & 1) std::swap(b->opponentDraws[i], b->opponentDraws[j]);
            // The marks count from the start of the range, not of the list: with first at 2, place
            // 4 has mark 2.
            if (flags & 2) std::swap(b->effectStep.eligible[i - first], b->effectStep.eligible[j - first]);
        }
}

void CARDGAME_loadChosenDeck(CardBattle* b, CardBattleItems* items) {
    int32_t choice = b->deckChoice >= 0 && b->deckChoice < 3 ? b->deckChoice : 0;
    const Deck& deck = GAME.decks[choice];
    // Saved cards are one higher than their ids. A 0 in the first place alone decides that the
    // deck is empty and the default is used.
    for (int32_t i = 0; i < CARD_DECK_SIZE; i++)
        b->playerDeck[i] = deck.cards[0] != 0 ? (int16_t)(deck.cards[i] - 1) : (int16_t)CARDGAME_defaultDeck[i];
    CardScreen* s = items->screen;
    if (s) b->cardCount = (uint8_t)s->loadCardImages(s, b->cards, b->playerDeck, b->opponentDeck);
    for (int32_t side = 0; side < 2; side++) {
        CardPile& p = b->sides[side].pile;
        // Piles hold image slots, not card ids: the player's start at 0, the opponent's at
        // CARD_DECK_SIZE. Ids are looked up through b->cards.
        for (int32_t i = 0; i < CARD_DECK_SIZE; i++) p.deck[i] = (int16_t)(side * CARD_DECK_SIZE + i);
        p.deckTop = 0;
        p.deckCount = CARD_DECK_SIZE;
    }
    b->round = 0;
    CARDGAME_findOpponentDeckLimits(b);
    if (s) CARDGAME_showPanelValues(b, items);
    b->shufflePile(b, 0, CARD_DECK_SIZE);
}

void CARDGAME_startNextRound(CardBattle* b, CardBattleItems* items) {
    CardPile& mine = b->sides[CARD_SIDE_PLAYER].pile;
    CARDGAME_returnHandToDeck(&mine);
    // Must come before the round is raised, since it works with the finished round's groups and
    // reserve start.
    CARDGAME_returnOpponentHand(b, items);
    b->shufflePile(b, mine.deckTop, mine.deckCount);
    b->keptCard = b->keptCount = 0;
    for (CardSide& side : b->sides) side.pile.apTotal = side.pile.hpTotal = 0;
    if (items->screen) CARDGAME_showPanelValues(b, items);
    b->round++;
    CARDGAME_findOpponentDeckLimits(b);
}
