// Which cards may be chosen in the current phase, and whether a played card
// can take effect when it is resolved (otherwise its message is shown).
#include "cardgame/card_battle.h"

#include "engine/card_drawer.h"
#include "steps_common.h"

namespace {

// COLOR_POOLS is the number of colours that have points: colour 1 pays from index 0, colour 5 from
// index 4.
enum { KIND_TABLE = 16, COLOR_POOLS = 5 };

// Class 0 stands for a missing card or a kind outside the table, and CARDGAME_canPlayCardKind
// treats it as not playable.
int32_t playClass(const CardImage* card) { return card && card->kind < CARD_KIND_COUNT ? CARD_KINDS[card->kind] : 0; }

bool anyInHand(const CardBattle* b, const CardPile& p, bool (*test)(const CardImage*)) {
    // The test receives whatever cardOf finds, so each test below has to accept a null card. An
    // empty hand gives false.
    for (int32_t i = 0; i < p.handCount && i < CARD_HAND_MAX; i++)
        if (test(cardOf(b, p.hand[i]))) return true;
    return false;
}

bool anyInDeck(const CardBattle* b, const CardPile& p, bool (*test)(const CardImage*)) {
    for (int32_t i = p.deckTop < 0 ? 0 : p.deckTop; i < CARD_DECK_SIZE; i++)
        if (test(cardOf(b, p.deck[i]))) return true;
    return false;
}

bool tableCard(const CardImage* c) { return c && c->kind == KIND_TABLE; }
// A null card counts as not being a table card, unlike in the two tests that ask for one.
// notColorFive lets null pass in the same way.
bool notTableCard(const CardImage* c) { return !tableCard(c); }
bool colorSixTableCard(const CardImage* c) { return tableCard(c) && c->color == 6; }
bool notColorFive(const CardImage* c) { return !c || c->color != 5; }

bool holdsCard(const CardBattle* b, int32_t position) {
    // Positions run through row 0 first and then row 1, so CARD_ROW_USED + 1 is slot 1 of the
    // second row. Slots are filled from 0 up to slotCount.
    int32_t row = position / CARD_ROW_USED;
    return position % CARD_ROW_USED < b->players[row].slotCount;
}

}  // namespace

bool CARDGAME_suitsTarget(CardScreen* s, const CardBattle* b, const CardPlay& play, int32_t side, int32_t pos) {
    const CardSlot& slot = b->players[side].slots[pos];
    // Without a screen the colour is 0. Kinds 4, 5 and 7, which exclude a colour, then accept the
    // card, while kinds 6 and 8, which demand one, reject it. Whether the slot holds a card is
    // left to the caller.
    int32_t color = s ? s->getCardColor(s, slot.card) : 0;
    // Rows count from the side that played: kind 1 its own, kind 2 the other.
    switch (play.targetKind) {
        case 0: return slot.order == play.target;
        case 1: return side == play.side;
        case 2: return side != play.side;
        case 3: return true;
        case 4: return color != 1;
        case 5: return color != 2;
        case 6: return color == 3;
        case 7: return color != 4;
        case 8: return color == 6;
        default: return false;
    }
}

int32_t CARDGAME_canPlayCard(CardBattle* b, const uint8_t* points, int32_t slot) {
    // Points matter only while cards are being put out; in other phases the kind of the card
    // decides.
    if (b->phase != CARD_PHASE_PUT_OUT) return CARDGAME_canPlayCardKind(b, slot);
    const CardImage* card = cardOf(b, slot);
    if (!card || card->kind != KIND_TABLE) return 0;
    // Colour 6 (and any colour outside 1-5) has no pool of points: such a
    // card can only be put out when it costs nothing.
    if (card->color < 1 || card->color > COLOR_POOLS) return card->points == 0;
    // A card of colour 3 that costs 4 needs at least 4 in points[2].
    return points[card->color - 1] >= card->points;
}

int32_t CARDGAME_canPlayCardKind(CardBattle* b, int32_t slot) {
    int32_t cls = playClass(cardOf(b, slot));
    // After the table plays any class other than 0 will do, before them only class 2. Outside
    // these two phases the answer is 0.
    return cls != 0 && (b->phase == CARD_PHASE_PLAYS_AFTER || (b->phase == CARD_PHASE_PLAYS_BEFORE && cls == 2));
}

int32_t CARDGAME_checkPlayCondition(CardBattle* b, CardScreen* s, int32_t condition) {
    CardRecord& r = b->record;
    // Without a play there is nothing that could take effect.
    if (r.playCount < 1 || r.playCount > CARD_CHAIN_PLAYS) return 1;
    // The last play in the record is the one being resolved. Own and other piles are taken from
    // its side, not from the side whose turn it is.
    const CardPlay& play = r.plays[r.playCount - 1];
    int32_t own = play.side & 1, other = own ^ 1;
    const CardPile& mine = b->sides[own].pile;
    const CardPile& theirs = b->sides[other].pile;
    switch (condition) {
        case 1: return theirs.handCount <= 0;
        case 2: return !anyInHand(b, theirs, colorSixTableCard);
        // Also true for an empty hand, since no card other than colour 5 is found there.
        case 3: return !anyInHand(b, theirs, notColorFive);
        case 4: return mine.discardCount <= 0;
        case 5: return mine.deckCount <= 0;
        case 6: return theirs.deckCount <= 0;
        case 7: return !anyInDeck(b, mine, tableCard);
        case 8: return !anyInDeck(b, mine, notTableCard);
        case 9:
            for (int32_t pos = 0; pos < 2 * CARD_ROW_USED; pos++) {
                b->effectStep.marked[pos] = 0;
                // The slot has to hold a card before its order is compared, so an unused slot
                // cannot match the target.
                if (holdsCard(b, pos) &&
                    b->players[pos / CARD_ROW_USED].slots[pos % CARD_ROW_USED].order == play.target)
                    return 0;
            }
            return 1;
        case 10:
            if (play.targetKind == 0) return 1;  // a card named by order is condition 9's
            for (int32_t pos = 0; pos < 2 * CARD_ROW_USED; pos++)
                if (holdsCard(b, pos) && CARDGAME_suitsTarget(s, b, play, pos / CARD_ROW_USED, pos % CARD_ROW_USED))
                    return 0;
            return 1;
        case 11:
            for (int32_t i = 0; i < mine.handCount && i < CARD_HAND_MAX; i++)
                if ((mine.hand[i] & 0xFF) == play.target) return 0;
            return 1;
        // An unknown condition does not hold a play back.
        default: return 0;
    }
}
