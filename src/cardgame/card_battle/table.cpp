// The cards on the table: the put-out from the hand, the counting cards whose
// values follow the state of the game, the side totals, and taking a played
// card from the hand into the chain.
#include "cardgame/card_battle.h"

#include <cstdio>

#include "engine/card_drawer.h"
#include "engine/sound.h"
#include "steps_common.h"

namespace {

enum { ROW_POSITIONS = 2 * CARD_ROW_USED, COUNTING = 2 };

// Moves a shown number one unit towards its value; true when it moved.
bool stepTowards(uint8_t& shown, int32_t value) {
    if (shown == value) return false;
    shown = (uint8_t)(shown < value ? shown + 1 : shown - 1);
    return true;
}

int32_t clampValue(int32_t v) { return v > VALUE_MAX - 1 ? VALUE_MAX : v <= 0 ? 0 : v; }

// The pass chooses what is counted, and the base is added on top. Pass 1 with 4 cards in hand and
// a base of 5 gives 55; pass 2 with 3 discards and a base of 0 gives 70. The caller clamps the
// result.
int32_t countingValue(const CardBattle* b, int32_t side, int32_t pass, int32_t base) {
    const CardPile& own = b->sides[side].pile;
    const CardPile& other = b->sides[side ^ 1].pile;
    switch (pass) {
        case 0: return b->players[side].slotCount * 20 + base;
        case 1: return (own.handCount + 1) * 10 + base;
        case 2: return own.discardCount * 20 + base + 10;
        case 3: return (b->players[0].slotCount + b->players[1].slotCount) * 10 + base;
        default: return (own.discardCount + other.discardCount + 1) * 10 + base;
    }
}

void closeHandGap(CardPile* p, int32_t position) {
    for (int32_t i = position; i + 1 < p->handCount; i++) p->hand[i] = p->hand[i + 1];
    p->handCount--;
}

}  // namespace

// Fills the slot but leaves the row's own count to CARDGAME_addCard. A missing card gets values of
// 0. The order comes from b->slotCount, a running number across both sides, not the number of
// cards in a row.
void CARDGAME_setSlot(CardBattle* b, int32_t side, int32_t slot, int32_t index) {
    CardSlot& s = b->players[side].slots[index];
    const CardImage* card = CARDGAME_cardOfSlot(b->cards, slot);
    s.ap = card ? card->ap : 0;
    s.hp = card ? card->hp : 0;
    s.apBonus = s.hpBonus = 0;
    s.card = (int16_t)slot;
    s.side = s.owner = (uint8_t)side;
    s.order = b->slotCount++;
}

void CARDGAME_addCard(CardBattle* b, int32_t side, int32_t slot) {
    CardPlayer& row = b->players[side & 1];
    // A full row leaves the count unchanged, which is how CARDGAME_putOutCards notices that the
    // card was not taken.
    if (row.slotCount >= CARD_ROW_USED) {
        static bool told = false;
        if (!told) fprintf(stderr, "cardgame: a row of six cards takes no more; the card stays where it was\n");
        told = true;
        return;
    }
    CARDGAME_setSlot(b, side & 1, slot, row.slotCount);
    row.slotCount++;
}

void CARDGAME_removeMarkedHandCards(CardBattle* b, CardPile* p) {
    // Goes from the back, because closing a gap shifts the later cards: from the front, the marks
    // would no longer match the positions still to come.
    for (int32_t i = p->handCount - 1; i >= 0; i--)
        if (i < CARD_DECK_SIZE && b->effectStep.marked[i]) closeHandGap(p, i);
}

// Starts the row afresh, so cards already in it are overwritten. The hand is left alone during the
// loop, which keeps marks and positions in step, and the cards still marked are removed together
// at the end.
void CARDGAME_putOutCards(CardBattle* b, int32_t side) {
    CardPlayer& row = b->players[side & 1];
    CardPile& p = b->sides[side & 1].pile;
    row.slotCount = 0;
    for (int32_t i = 0; i < p.handCount && i < CARD_DECK_SIZE; i++) {
        if (!b->effectStep.marked[i]) continue;
        // A marked card past the count (or past a full row) stays in the hand
        // rather than leaving it for nowhere.
        int32_t before = row.slotCount;
        if (row.slotCount < b->effectStep.count) b->addCard(b, side & 1, p.hand[i]);
        if (row.slotCount == before) b->effectStep.marked[i] = 0;
    }
    CARDGAME_removeMarkedHandCards(b, &p);
}

void CARDGAME_setCountingCardValues(CardBattle* b, CardSlot* slot, int32_t side, int32_t pass) {
    if (slot->card < 0 || slot->card >= CARD_ID_TABLE || b->cards[slot->card] != CARDGAME_countingCards[pass]) return;
    // The value is built from the bonus, not from the current ap, so repeating the call does not
    // pile up.
    slot->ap = (int16_t)clampValue(countingValue(b, side, pass, slot->apBonus));
    slot->hp = (int16_t)clampValue(countingValue(b, side, pass, slot->hpBonus));
}

// Run it again after any pile or row count has changed. The result says whether a card is on the
// table, not whether a value changed.
int32_t CARDGAME_setAllCountingValues(CardBattle* b) {
    for (int32_t pass = 0; pass < 5; pass++)
        for (int32_t side = 0; side < 2; side++)
            for (int32_t i = 0; i < b->players[side].slotCount && i < CARD_ROW_USED; i++)
                CARDGAME_setCountingCardValues(b, &b->players[side].slots[i], side, pass);
    return b->players[0].slotCount > 0 || b->players[1].slotCount > 0;
}

// Card values stop at 99 but the totals do not: six cards of 99 give 594.
void CARDGAME_sumSlotValues(CardBattle* b, int32_t side) {
    CardPile& p = b->sides[side].pile;
    const CardPlayer& row = b->players[side];
    int16_t ap = 0, hp = 0;
    for (int32_t i = 0; i < row.slotCount && i < CARD_ROW_USED; i++) {
        ap = (int16_t)(ap + row.slots[i].ap);
        hp = (int16_t)(hp + row.slots[i].hp);
    }
    p.apTotal = ap;
    p.hpTotal = hp;
}

// The last hand card goes back first, so the first one ends on top: A, B, C with deckTop 5 fill
// places 4, 3 and 2 with C, B and A. If deckTop reaches 0, the remaining cards stay in hand.
void CARDGAME_returnHandToDeck(CardPile* p) {
    while (p->handCount > 0 && p->deckTop > 0) {
        p->deck[--p->deckTop] = p->hand[--p->handCount];
        p->deckCount++;
    }
}

// Takes the first marked card and writes it to plays[playCount] without raising the count, so
// CARDGAME_flagTargetSlots can still read that entry. It returns field 0 of the card's effect, or
// 0 when nothing was taken.
int32_t CARDGAME_takeFlaggedCard(CardBattle* b) {
    CardRecord& r = b->record;
    if (r.playCount < 0 || r.playCount >= CARD_CHAIN_PLAYS) return 0;
    CardPile& p = b->sides[r.turnSide & 1].pile;
    for (int32_t i = 0; i < p.handCount && i < CARD_HAND_REST; i++) {
        if (!b->effectStep.marked[i]) continue;
        CardPlay& play = r.plays[r.playCount];
        play.side = r.turnSide;
        play.card = p.hand[i];
        int32_t id = play.card >= 0 && play.card < CARD_ID_TABLE ? b->cards[play.card] : -1;
        play.targetKind = (uint8_t)CARDGAME_getEffectField(id, 3, 0);
        closeHandGap(&p, i);
        return CARDGAME_getEffectField(id, 0, 0);
    }
    return 0;
}

// Reads the play being prepared, at playCount itself, where CARDGAME_markTargetSlots reads the one
// before it.
void CARDGAME_flagTargetSlots(CardBattle* b, CardScreen* s) {
    const CardPlay& play = b->record.plays[b->record.playCount >= 0 && b->record.playCount < CARD_CHAIN_PLAYS
                                               ? b->record.playCount
                                               : 0];
    for (int32_t pos = 0; pos < ROW_POSITIONS; pos++) {
        int32_t side = pos / CARD_ROW_USED, index = pos % CARD_ROW_USED;
        b->effectStep.marked[pos] =
            index < b->players[side].slotCount && CARDGAME_suitsTarget(s, b, play, side, index) ? 1 : 0;
    }
}

// The first call only clears the marks and enters the counting state. Each later call moves every
// shown number one unit and returns 0; the first with nothing to move returns 2 if a card was
// counting down to 0 hp, else 1.
int32_t CARDGAME_countSlotValues(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    if (st.state != COUNTING) {
        for (int32_t i = 0; i < ROW_POSITIONS; i++) st.marked[i] = 0;
        st.vars[4] = 0;
        st.state = COUNTING;
        return 0;
    }
    bool moved = false;
    for (int32_t side = 0; side < 2; side++)
        for (int32_t i = 0; i < b->players[side].slotCount && i < CARD_ROW_USED; i++) {
            const CardSlot& slot = b->players[side].slots[i];
            CardSprite& sprite = s->sprites[side * CARD_ROW_USED + i];
            // The step comes before the || so that it runs even when an earlier number has already
            // moved.
            moved = stepTowards(sprite.ap, slot.ap) || moved;
            if (stepTowards(sprite.hp, slot.hp)) {
                moved = true;
                // The mark is set from the first step towards 0, not on reaching it. A card
                // already shown at 0 gets none.
                if (slot.hp == 0) {
                    st.marked[side * CARD_ROW_USED + i] = 1;
                    st.vars[4] = 1;
                }
            }
        }
    if (moved) {
        SOUND.playSound(MENU_SOUND_TICK);
        return 0;
    }
    return st.vars[4] ? 2 : 1;
}
