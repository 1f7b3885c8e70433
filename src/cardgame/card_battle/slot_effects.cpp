// What effects do to the table cards: a card sent to its owner's discards or
// hand with its animation, stat changes counted one point per update, the
// colour effects, the target marks of a play, the gaps closed after cards
// left, and the markings of pile and table cards by colour and kind.
#include "cardgame/card_battle.h"

#include <cstdlib>

#include "engine/card_drawer.h"
#include "engine/sound.h"
#include "engine/system.h"
#include "pc/state_scope.h"
#include "steps_common.h"

// These three arrays carry the plan for closing gaps from state 1 of CARDGAME_removeMarkedSlots,
// which fills them, to state 3, which applies it after the wait. State 1 resets both counts per
// side, so pairs left from an earlier sweep are not replayed.
PC_SCOPE_DATA(cardgame) uint8_t CARDGAME_markedCounts[2];
// Each pair is the place to fill, then the place its card comes from, kept in the order found. A
// row of n cards gives at most n - 1 pairs, so CARD_ROW_USED entries are enough.
PC_SCOPE_DATA(cardgame) uint8_t CARDGAME_slotMoves[2][CARD_ROW_USED][2];
PC_SCOPE_DATA(cardgame) uint8_t CARDGAME_slotMoveCounts[2];

namespace {

enum { SLOTS = 2 * CARD_ROW_USED };
enum : int32_t { SOUND_EFFECT_A = 0x9C0000, SOUND_EFFECT_B = 0x9C0001 };

// Both rows share one flat index: the quotient is the side and the remainder the position. With
// six places to a row, index 8 is side 1, position 2. Sprites and marks use the same numbering.
bool inUse(const CardBattle* b, int32_t i) { return i % CARD_ROW_USED < rowCount(b, i / CARD_ROW_USED); }
CardSlot& slotAt(CardBattle* b, int32_t i) { return b->players[i / CARD_ROW_USED].slots[i % CARD_ROW_USED]; }

// playCount is one past the play being resolved, so a count of 3 gives plays[2]. An empty or
// out-of-range count gives null, and callers must test for it.
const CardPlay* resolvingPlay(const CardBattle* b) {
    int32_t n = b->record.playCount;
    return n >= 1 && n <= CARD_CHAIN_PLAYS ? &b->record.plays[n - 1] : nullptr;
}

// A card its pile refused stays on the table: the gap closing after the
// sweep must not drop it.
void keepOnTable(CardBattle* b, int32_t side, int32_t position) {
    b->effectStep.marked[(side & 1) * CARD_ROW_USED + position % CARD_ROW_USED] = 0;
}

// Keeps the value within 0 and VALUE_MAX while it moves a point. A direction of 0 counts as down,
// but after CARDGAME_moveMarkedSlots that axis also has a count of 0, so CARDGAME_stepSlotStats
// skips it.
bool stepValue(int16_t& v, int32_t dir) {
    if (dir < 1) {
        if (v > 0) v--;
    } else if (v < VALUE_MAX) {
        v++;
    }
    return true;
}

}  // namespace

// Colours 1 to 5 map to points[0] to points[4]. Any other colour, or no card, changes nothing and
// returns 0. At VALUE_MAX the count stays put, yet the panel is still set and the result is 1.
int32_t CARDGAME_addColorCount(CardBattle* b, CardScreen* s, int32_t side, int32_t slot) {
    const CardImage* card = cardOf(b, slot);
    if (!card || card->color < 1 || card->color > 5) return 0;
    uint8_t& points = b->sides[side & 1].pile.points[card->color - 1];
    if (points < VALUE_MAX) points++;
    s->setPanelValue(s, side & 1, card->color - 1, points);
    return 1;
}

// Call once per update until it returns 1. Here st.time is a phase and not a clock: 1 waits for
// the shake, 2 for the scaling, and any other value starts over, so it must not still hold 1 or 2
// from an earlier step.
int32_t CARDGAME_stepShakeAway(CardBattle* b, CardScreen* s, int32_t sprite) {
    CardStep& st = b->effectStep;
    if (st.time != 1 && st.time != 2) {
        s->startShake(s, sprite);
        st.time = 1;
    } else if (st.time == 1) {
        // Sprite state 1 means at rest, the state endAt and stepMove leave behind, so the scaling
        // starts only once the shake has put the card back in place.
        if (s->sprites[sprite].state == 1) {
            s->scaleSprite(s, sprite, 5, 0, FULL);
            st.time = 2;
        }
    } else if (s->sprites[sprite].state == 1) {
        return 1;
    }
    return 0;
}

// The arguments only find the slot; the pile is chosen by slot.side, so the card need not go to
// the side whose row it lies in. The slot itself stays filled until the marked slots are swept.
void CARDGAME_discardSlotCard(CardBattle* b, CardScreen* s, int32_t side, int32_t position) {
    const CardSlot& slot = b->players[side & 1].slots[position % CARD_ROW_SLOTS];
    if (slot.side > 1) return;  // a card an effect put out belongs to no pile
    CardPile& p = b->sides[slot.side].pile;
    if (!CARDGAME_appendToDiscards(&p, slot.card)) {
        keepOnTable(b, side, position);
        return;
    }
    s->setPanelValue(s, slot.side, CARD_PANEL_DISCARDS, p.discardCount);
}

// The card reaches the pile on the call that finds the animation over. st.time is still 2
// afterwards, so another call while the sprite rests would append the card again: stop at the
// first 1.
int32_t CARDGAME_stepDiscardSlotCard(CardBattle* b, CardScreen* s, int32_t side, int32_t position) {
    if (!CARDGAME_stepShakeAway(b, s, position + (side ? CARD_ROW_USED : 0))) return 0;
    CARDGAME_discardSlotCard(b, s, side, position);
    return 1;
}

int32_t CARDGAME_stepSendOff(CardBattle* b, CardScreen* s, int32_t sprite) {
    CardStep& st = b->effectStep;
    CardSprite& c = s->sprites[sprite];
    if (st.time != 1) {
        st.time = 1;
        c.moving = 1;
        // The target is in 24.8 fixed point: -0x5000 is x = -80 pixels, left of the screen, and
        // 0x6100 is y = 97. The scale 0x1200 is 1.125 times full size.
        s->startMove(s, sprite, 15, -0x5000, 0x6100);
        s->setSpriteScale(s, sprite, 0x1200, 0x1200);
        return 0;
    }
    if (c.state != 1) return 0;
    // stepMove leaves moving set on a highlighted card, so it is cleared here in any case. The
    // zero width makes drawCard skip the sprite while its slot still waits to be swept.
    c.moving = 0;
    c.scaleX = 0;
    return 1;
}

void CARDGAME_returnSlotCard(CardBattle* b, CardScreen* s, int32_t side, int32_t position) {
    const CardSlot& slot = b->players[side & 1].slots[position % CARD_ROW_SLOTS];
    // Only the hand is skipped here. A mark on such a card stays set, so the sweep still takes it
    // off the table.
    if (slot.side > 1) return;
    CardPile& p = b->sides[slot.side].pile;
    if (!CARDGAME_appendToHand(&p, slot.card)) {
        keepOnTable(b, side, position);
        return;
    }
    s->setPanelValue(s, slot.side, CARD_PANEL_HAND, p.handCount);
}

int32_t CARDGAME_stepReturnSlotCard(CardBattle* b, CardScreen* s, int32_t side, int32_t position) {
    if (!CARDGAME_stepSendOff(b, s, position + (side ? CARD_ROW_USED : 0))) return 0;
    CARDGAME_returnSlotCard(b, s, side, position);
    return 1;
}

void CARDGAME_startSlotEffects(CardBattle* b, CardScreen* s, int32_t which) {
    CardStep& st = b->effectStep;
    bool started = false;
    for (int32_t i = 0; i < SLOTS; i++)
        if (st.marked[i] && inUse(b, i)) {
            s->startEffect(s, i, which);
            started = true;
        }
    // One sound serves however many cards started, and none plays when no marked slot is in use.
    if (started) SOUND.playSound(which == 1 ? SOUND_EFFECT_A : SOUND_EFFECT_B);
    // Restarts the clock that CARDGAME_waitFor adds to, even when no effect started.
    st.time = 0;
}

// The clock must be zeroed beforehand, and the limit has to be passed, not just reached: with 30
// frames and 2 elapsed per update, the 15th call stands at 30 and returns 0, the 16th returns 1.
int32_t CARDGAME_waitFor(CardBattle* b, CardScreen*, int32_t frames) {
    b->effectStep.time += CARDGAME_elapsed();
    return b->effectStep.time > frames;
}

// The offset packs two signed 16-bit changes, ap in the high half and hp in the low: 0x0002FFFD is
// ap +2 and hp -3. The signs go to vars[0] and vars[1], the numbers of points to vars[2] and
// vars[3], and CARDGAME_stepSlotStats then counts them out.
void CARDGAME_moveMarkedSlots(CardBattle* b, CardScreen* s, int32_t offset, int32_t mode) {
    CardStep& st = b->effectStep;
    const int32_t dx = (int16_t)(offset >> 16), dy = (int16_t)(offset & 0xFFFF);
    st.time = 0;
    st.vars[0] = dx;
    st.vars[1] = dy;
    st.vars[2] = std::abs(dx);
    st.vars[3] = std::abs(dy);
    for (int32_t i = 0; i < SLOTS; i++) {
        if (!st.marked[i] || !inUse(b, i)) continue;
        CardSlot& c = slotAt(b, i);
        // The bonuses take the whole change at once, while ap and hp follow a point at a time.
        // Counting cards use the bonus as their base, so the change survives their next
        // recalculation.
        c.apBonus = (int16_t)(c.apBonus + dx);
        c.hpBonus = (int16_t)(c.hpBonus + dy);
        // Mode 2 replaces the bonus just added: with ap at 30 it becomes -30, whatever dx was.
        if (mode == 2) c.apBonus = (int16_t)-c.ap;
        if (mode == 0) s->startShake(s, i);
        else s->startRecovery(s, i);
    }
}

// Counts calls, not elapsed frames. With changes of 5 and 3, both axes move for three calls and
// one for two more; the sixth call finds nothing left and returns 1.
int32_t CARDGAME_stepSlotStats(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    bool done = true;
    for (int32_t k = 0; k < 2; k++) {
        if (st.time >= st.vars[2 + k]) continue;
        for (int32_t i = 0; i < SLOTS; i++) {
            if (!st.marked[i] || !inUse(b, i)) continue;
            CardSlot& c = slotAt(b, i);
            int16_t& v = k ? c.hp : c.ap;
            // The sprite's shown number is kept equal to the slot's value, so
            // CARDGAME_countSlotValues finds nothing to count for it later.
            stepValue(v, st.vars[k]);
            (k ? s->sprites[i].hp : s->sprites[i].ap) = (uint8_t)v;
        }
        done = false;
    }
    st.time++;
    if (!done) return 0;
    // The marks change meaning here: they named the cards to alter and now name every card in use
    // without hp left, touched or not, ready for the sweep.
    for (int32_t i = 0; i < SLOTS; i++) st.marked[i] = inUse(b, i) && slotAt(b, i).hp <= 0 ? 1 : 0;
    return 1;
}

namespace {

// Does table card i suit a target kind, rows counted from `side`?
bool aimsAt(CardBattle* b, CardScreen* s, int32_t kind, int32_t side, int32_t i) {
    const int32_t row = i / CARD_ROW_USED;
    const int32_t colour = s->getCardColor(s, slotAt(b, i).card);
    // Kinds 1 to 3 choose by row alone, kinds 4 to 8 by colour in both rows. An unknown kind suits
    // no card.
    switch (kind) {
        case 1: return row == side;
        case 2: return row != side;
        case 3: return true;
        case 4: return colour != 1;
        case 5: return colour != 2;
        case 6: return colour == 3;
        case 7: return colour != 4;
        case 8: return colour == 6;
        default: return false;
    }
}

}  // namespace

// Rewrites the mark of every place, so earlier marks are lost, and all end at 0 when no play is
// being resolved.
void CARDGAME_markTargetSlots(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    const CardPlay* play = resolvingPlay(b);
    for (int32_t i = 0; i < SLOTS; i++)
        st.marked[i] = play && inUse(b, i) && aimsAt(b, s, play->targetKind, play->side & 1, i) ? 1 : 0;
}

// Needed before CARDGAME_removeMarkedSlots: in a state outside 1 to 3 that step returns 1 at once
// and removes nothing.
void CARDGAME_beginStep(CardBattle* b, CardScreen*) { b->effectStep.state = 1; }

// Call once per update until it returns 1. The slots keep their old order through states 1 and 2
// while the sprites slide, and change only in state 3, so the recorded positions must stay valid
// during the wait.
int32_t CARDGAME_removeMarkedSlots(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    switch (st.state) {
        case 1: {
            bool any = false;
            for (int32_t side = 0; side < 2; side++) {
                const int32_t n = rowCount(b, side);
                int8_t* marks = st.marked + side * CARD_ROW_USED;
                CARDGAME_markedCounts[side] = 0;
                CARDGAME_slotMoveCounts[side] = 0;
                for (int32_t j = 0; j < n; j++)
                    if (marks[j] == 1) CARDGAME_markedCounts[side]++;
                any = any || CARDGAME_markedCounts[side] > 0;
                // Each marked place takes the next unmarked card, and the mark travels to where
                // that card was. Marks 0 1 0 0 1 0 give the moves 2 to 1, 3 to 2 and 5 to 3,
                // ending as 0 0 0 0 1 1: the cards that stay keep their order.
                for (int32_t j = 0; j + 1 < n; j++) {
                    if (!marks[j]) continue;
                    int32_t k = j + 1;
                    while (k < n && marks[k]) k++;
                    if (k >= n) break;
                    std::swap(marks[j], marks[k]);
                    uint8_t& m = CARDGAME_slotMoveCounts[side];
                    CARDGAME_slotMoves[side][m][0] = (uint8_t)j;
                    CARDGAME_slotMoves[side][m][1] = (uint8_t)k;
                    m++;
                    s->startMove(s, side * CARD_ROW_USED + k, 10, rowX(side) + j * CARD_STEP, rowY(side));
                }
            }
            if (any) {
                st.state = 2;
                st.time = 20;
            } else {
                st.state = 4;
            }
            return 0;
        }
        case 2:
            st.time -= CARDGAME_elapsed();
            if (st.time <= 0) st.state = 3;
            return 0;
        case 3:
            for (int32_t side = 0; side < 2; side++) {
                CardPlayer& row = b->players[side];
                for (int32_t m = 0; m < CARDGAME_slotMoveCounts[side]; m++) {
                    const int32_t j = CARDGAME_slotMoves[side][m][0], k = CARDGAME_slotMoves[side][m][1];
                    // The pairs must run in recorded order, since a later one may overwrite the
                    // source of an earlier one. Slots can be copied because leftovers fall past
                    // the new count; sprites are swapped so that those of removed cards end up at
                    // the back.
                    row.slots[j] = row.slots[k];
                    std::swap(s->sprites[side * CARD_ROW_USED + j], s->sprites[side * CARD_ROW_USED + k]);
                }
                const int32_t left = rowCount(b, side) - CARDGAME_markedCounts[side];
                row.slotCount = (uint8_t)(left < 0 ? 0 : left);
                // Clears every place past the new count, which holds the removed cards' sprites
                // after the swaps.
                for (int32_t p = row.slotCount; p < CARD_ROW_USED; p++) {
                    s->removeSprite(s, side * CARD_ROW_USED + p);
                    s->sprites[side * CARD_ROW_USED + p].scaleX = 0;
                }
            }
            st.state = 4;
            return 0;
        default:
            return 1;
    }
}

// Bit 1 of the mask admits cards of kind 16, bit 2 all other kinds, and a card must also match a
// colour flag. Only the examined positions are rewritten: older marks past them stay, and an
// unknown pile returns 0 without touching any.
int32_t CARDGAME_markPileCardsByColor(CardBattle* b, CardScreen*, int32_t side, int32_t pile, int32_t mask) {
    CardStep& st = b->effectStep;
    const CardPile& p = b->sides[side & 1].pile;
    const int16_t* cards = nullptr;
    int32_t n = 0, room = 0;
    switch (pile) {
        case 2: cards = p.hand, n = p.handCount, room = CARD_HAND_MAX; break;
        case 3: {
            // The deck's cards run from deckTop to the end of the array, so the clamped top limits
            // how many can be read: with 40 places and a top of 35, at most 5.
            int32_t top = p.deckTop < 0 ? 0 : p.deckTop > CARD_DECK_SIZE ? (int32_t)CARD_DECK_SIZE : (int32_t)p.deckTop;
            cards = p.deck + top, n = p.deckCount, room = CARD_DECK_SIZE - top;
            break;
        }
        case 4: cards = p.discards, n = p.discardCount, room = CARD_DECK_SIZE; break;
        default: return 0;
    }
    if (n > room) n = room;
    // Marks are kept for the 40 positions a pile shows at most.
    if (n > CARD_DECK_SIZE) n = CARD_DECK_SIZE;
    int32_t any = 0;
    for (int32_t i = 0; i < n; i++) {
        st.eligible[i] = 0;
        const CardImage* card = cardOf(b, cards[i]);
        if (!card) continue;
        const bool admitted = (card->kind == 16 ? mask & 1 : mask & 2) != 0;
        if (admitted && card->color >= 1 && card->color <= 6 && (mask & CARDGAME_colorFlags[card->color - 1])) {
            st.eligible[i] = 1;
            any = 1;
        }
    }
    return any;
}

// Bits 0x100 and 0x200 mean own and other row as seen from side, while st.flags names rows
// absolutely: 1 for row 0, 2 for row 1. For side 1, a mask with only 0x100 of the two gives flags
// 2.
int32_t CARDGAME_markSlotsByColor(CardBattle* b, CardScreen* s, int32_t side, int32_t mask) {
    CardStep& st = b->effectStep;
    st.flags = 0;
    const bool own = (mask & 0x100) != 0, other = (mask & 0x200) != 0;
    const bool searchPlayer = side == 0 ? own : other;
    const bool searchComputer = side == 0 ? other : own;
    if (searchPlayer) st.flags |= 1;
    if (searchComputer) st.flags |= 2;
    int32_t any = 0;
    for (int32_t i = 0; i < 15; i++) {
        st.eligible[i] = 0;
        if (i >= SLOTS || !inUse(b, i)) continue;
        if (!(i < CARD_ROW_USED ? searchPlayer : searchComputer)) continue;
        const int32_t colour = s->getCardColor(s, slotAt(b, i).card);
        if (colour >= 1 && colour <= 6 && (mask & CARDGAME_colorFlags[colour - 1])) {
            st.eligible[i] = 1;
            any = 1;
        }
    }
    return any;
}
