// What effect scripts do to a side's piles: a hand counted into the discards,
// colour values raised, lowered and drained, the previous play discarded, a
// card kept for the round end, a chosen hand or deck card shown and discarded,
// a chosen deck or discard card taken into the hand, the discards returned to
// the deck, and marked cards drawn. The computer's deck keeps its draw plan
// beside it: every card moved there takes its draw entry along.
#include "cardgame/card_battle.h"

#include <cstdio>
#include <utility>

#include "cardgame/card_ids.h"
#include "engine/card_drawer.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "steps_common.h"

namespace {

// The ten set bits of ALL_COLOURS follow the bit rule of CARDGAME_stepColorValue, 2 * colour +
// side, so they cover colours 0 to 4 of both sides. TICK and HOLD are compared with sums of frame
// time, not with numbers of calls.
enum {
    SHOWN = 17,
    OFF_RIGHT = 0x14A00,
    HAND_X = 0x1800,
    HAND_Y = 0x6100,
    SHOW_X = 0xE500,
    TICK = 7,
    HOLD = 45,
    GROUP_RESERVE = 7,
    PANEL_OPEN = 2,
    MESSAGE_OPEN = 2,
    NO_DECK_LEFT = 53,
    ALL_COLOURS = 0x3FF,
};

int32_t frameTime() { return GFX.funcs.getFrameTime(); }

// Every card a full pile refuses is told, each time: it stays where it was.
void refused(const CardPile& p, const char* pile, int32_t room, int16_t card) {
    fprintf(stderr,
            "cardgame: side %d's %s holds no more than %d cards; the card of image slot %d stays where it was\n",
            p.side, pile, room, card);
}

// A deck fills the positions from deckTop to the end of its array. The clamped value is fit for a
// loop bound: a full deck starts at 0, and at CARD_DECK_SIZE the loops over the deck find nothing.
int32_t top(const CardPile& p) { return p.deckTop < 0 ? 0 : p.deckTop > CARD_DECK_SIZE ? (int32_t)CARD_DECK_SIZE : p.deckTop; }
// Checks against the array size as well as the count, so a count larger than the array cannot let
// an index past its end.
bool inHand(const CardPile& p, int32_t at) { return at >= 0 && at < p.handCount && at < CARD_HAND_MAX; }
bool inDeck(const CardPile& p, int32_t at) { return at >= top(p) && at < CARD_DECK_SIZE; }
bool inDiscards(const CardPile& p, int32_t at) { return at >= 0 && at < p.discardCount && at < CARD_DECK_SIZE; }

// The computer's draw limits stay within its deck (deckTop to 40).
void boundLimits(CardBattle* b) {
    // The lower bound is read from the computer's deckTop at the time of the call, so a caller
    // that changes deckTop has to call this afterwards.
    const int32_t low = top(pileOf(b, 1));
    auto bound = [low](uint8_t& v) { v = (uint8_t)(v < low ? low : v > (int32_t)CARD_DECK_SIZE ? (int32_t)CARD_DECK_SIZE : (int32_t)v); };
    bound(b->drawEnd);
    bound(b->reserveStart);
}
void moveLimits(CardBattle* b, int32_t by) {
    // The limits are unsigned bytes, so a sum below 0 is caught before the cast. Otherwise 0 - 1
    // would become 255, and boundLimits would then pull it to the bottom of the deck instead of
    // the top.
    b->drawEnd = (uint8_t)(b->drawEnd + by < 0 ? 0 : b->drawEnd + by);
    b->reserveStart = (uint8_t)(b->reserveStart + by < 0 ? 0 : b->reserveStart + by);
    boundLimits(b);
}
void renumberDraws(CardBattle* b) {
    // Draw entries carry their order with them when they are shifted, so it is written again from
    // the position after each group of moves.
    for (int32_t i = 0; i < CARD_DECK_SIZE; i++) b->opponentDraws[i].order = (uint8_t)i;
}

// Position k takes the card of k - 1, from `from` down to deckTop + 1; the
// draw entries (side 1) and the draw marks (when asked) move with them.
void shiftDown(CardBattle* b, int32_t side, int32_t from, bool marks) {
    CardPile& p = pileOf(b, side);
    // Runs from the high position to the low one so that a card is read before it is overwritten.
    // With deckTop 10 and `from` 13, position 13 takes 12, 12 takes 11 and 11 takes 10. The card
    // that stood at 13 is gone, and position 10 holds a leftover copy until leaveDeck raises
    // deckTop past it.
    for (int32_t k = from; k > top(p); k--) {
        p.deck[k] = p.deck[k - 1];
        if (side & 1) b->opponentDraws[k] = b->opponentDraws[k - 1];
        if (marks) b->effectStep.marked[k] = b->effectStep.marked[k - 1];
    }
    // The top position is about to leave the deck, and a mark left there would belong to the
    // leftover copy.
    if (marks) b->effectStep.marked[top(p)] = 0;
}

// Must come after shiftDown, which still needs the old deckTop to know where to stop.
void leaveDeck(CardPile& p) {
    p.deckTop++;
    p.deckCount--;
}

// Takes deck position `at` out of the deck (it has gone elsewhere already).
void removeDeckCard(CardBattle* b, int32_t side, int32_t at, bool marks) {
    CardPile& p = pileOf(b, side);
    // A position outside the deck changes neither cards nor counts. The checks below also rely on
    // `at` being a valid index into the draw entries.
    if (!inDeck(p, at)) return;
    // The player's deck has no draw entries or limits, so closing the gap from the top is enough.
    if ((side & 1) == 0) {
        shiftDown(b, 0, at, marks);
        leaveDeck(p);
        return;
    }
    // The card lies among those before drawEnd. The shift touches only positions up to `at`, so
    // cards from drawEnd on stay where they are and the limits need not move; the range before
    // drawEnd gets shorter because deckTop rises.
    if (at < b->drawEnd) {
        shiftDown(b, 1, at, marks);
    } else if (b->opponentDraws[at].group == GROUP_RESERVE) {
        // A reserve card lies at or behind drawEnd, so the shift pushes the cards before drawEnd
        // one place towards the end, and both limits follow them.
        shiftDown(b, 1, at, marks);
        moveLimits(b, 1);
    } else {
        // A card not due yet: the bottom card takes its place, and the whole
        // deck moves one place towards the end.
        std::swap(p.deck[at], p.deck[CARD_DECK_SIZE - 1]);
        // Cards and marks trade places but the draw entries do not, so the entry at `at` now
        // applies to the former bottom card. With deckTop 10 and `at` 20 of 40, the cards at 20
        // and 39 swap; the shift then overwrites position 39 with 38 and carries the former bottom
        // card to 21, together with the entry from 20.
        if (marks) std::swap(b->effectStep.marked[at], b->effectStep.marked[CARD_DECK_SIZE - 1]);
        shiftDown(b, 1, CARD_DECK_SIZE - 1, marks);
        moveLimits(b, 1);
    }
    renumberDraws(b);
    leaveDeck(p);
    // Called again after leaveDeck because the smallest allowed limit has just risen with deckTop.
    boundLimits(b);
}

void takeChosenDiscard(CardBattle* b, int32_t side) {
    CardPile& p = pileOf(b, side);
    // The card is already in the hand when this runs, so closing the gap loses nothing. The
    // remaining discards keep their order.
    const int32_t at = b->effectStep.choice;
    if (!inDiscards(p, at)) return;
    for (int32_t k = at; k + 1 < p.discardCount; k++) p.discards[k] = p.discards[k + 1];
    p.discardCount--;
}

void showPileCounts(CardBattle* b, CardScreen* s) {
    for (int32_t side = 0; side < 2; side++) {
        const CardPile& p = pileOf(b, side);
        s->setPanelValue(s, side, CARD_PANEL_DECK, p.deckCount);
        s->setPanelValue(s, side, CARD_PANEL_HAND, p.handCount);
        s->setPanelValue(s, side, CARD_PANEL_DISCARDS, p.discardCount);
    }
}

int32_t colorOf(CardBattle* b, int32_t slot) {
    // A slot without a card gives colour 0, which the point rules below treat as a card that adds
    // nothing.
    const CardImage* card = CARDGAME_cardOfSlot(b->cards, slot);
    return card ? card->color : 0;
}

// A drawn card of colour 1-5 adds a point of its colour.
bool addDrawnPoint(CardBattle* b, CardScreen* s, int32_t side, int32_t slot) {
    const int32_t colour = colorOf(b, slot);
    // Points are stored from index 0, so colour 1 goes to points[0] and colour 5 to points[4].
    // Other colours return false, which tells the caller that there is no point to blink for.
    if (colour < 1 || colour > 5) return false;
    uint8_t& v = pileOf(b, side).points[colour - 1];
    // At VALUE_MAX the value stays put, but the function still returns true and the card blinks as
    // usual.
    if (v < VALUE_MAX) v++;
    s->setPanelValue(s, side & 1, colour - 1, v);
    return true;
}

// The hand's layout animation and the side's panel, for cards coming in.
void showIncomingHand(CardBattle* b, CardScreen* s, int32_t side, bool wasEmpty) {
    const bool player = (side & 1) == 0;
    // A hand that held nothing is laid out from scratch, while an existing one is only shown
    // again. The caller has to judge emptiness by the count before the new cards, since they are
    // already in the pile by now.
    if (wasEmpty) b->anim.next = player ? CARD_ANIM_LAY_OUT_HAND : CARD_ANIM_LAY_OUT_OPPONENT_HAND;
    else b->anim.next = player ? CARD_ANIM_SHOW_HAND : CARD_ANIM_SHOW_OPPONENT_HAND;
    if (!player) b->anim.faceDown = 1;
    s->openPanel(s, side & 1);
    for (uint8_t& d : b->anim.dimmed) d = 0;
}

bool readyForCards(CardBattle* b, CardScreen* s, int32_t side) {
    // Polled by the drawing steps before they move a sprite: the panel has to be fully open and
    // the hand animation finished, or the two would set positions at the same time.
    return s->panels[side & 1].state == PANEL_OPEN && b->anim.current == CARD_ANIM_NONE;
}

void moveToHand(CardScreen* s, int32_t sprite, int32_t count) {
    // The target depends on the whole hand's count, so the caller passes the count with the new
    // cards included.
    s->startMove(s, sprite, 15, s->getHandOffset(s, count, sprite) + HAND_X, HAND_Y);
    if (sprite >= 0 && sprite < CARD_SPRITES) s->sprites[sprite].scaleX = FULL;
}

bool atRest(const CardScreen* s, int32_t sprite) {
    // A sprite number outside the array counts as resting. The waiting steps would otherwise stay
    // in their state for good.
    return sprite < 0 || sprite >= CARD_SPRITES || s->sprites[sprite].state == 1;
}

void holdOffScreen(CardScreen* s, int32_t from, int32_t to) {
    // Called on every pass while the hand is being laid out, since the position has to be set
    // again until the card's own move starts. The range is cut to the sprite array at both ends.
    for (int32_t i = from < 0 ? 0 : from; i < to && i < CARD_SPRITES; i++) s->sprites[i].x = OFF_RIGHT;
}

void noDeckLeft(CardBattle* b, CardScreen* s, int32_t side) {
    s->openMessage(s, NO_DECK_LEFT, 0, 0, (side & 1) == 0 ? 2 : 0);
    // State 5 of CARDGAME_drawNewCards waits for this message to open and be dismissed, so this
    // helper belongs to that step alone.
    b->effectStep.state = 5;
}

void goToNextCard(CardBattle* b, CardScreen* s, int32_t side) {
    CardStep& st = b->effectStep;
    // Var 0 is the hand position of the card being brought in. If two cards joined a hand of
    // three, it runs through 3 and 4, and at 5 it equals handCount and the drawing ends.
    st.vars[0]++;
    if (st.vars[0] < pileOf(b, side).handCount) {
        st.state = 2;
    } else if (st.flags == 0) {
        st.time = HOLD;
        st.state = 8;
    } else {
        noDeckLeft(b, s, side);
    }
}

void takeMarkedCard(CardBattle* b, int32_t side) {
    CardPile& p = pileOf(b, side);
    // Takes one marked card per call, searching from the bottom. CARDGAME_drawNewCards calls it
    // once for each arriving card, so the deck has lost the whole draw when the last one has
    // landed. The card removed need not be the one that just arrived; only the totals agree at the
    // end.
    for (int32_t k = CARD_DECK_SIZE - 1; k >= top(p); k--)
        if (b->effectStep.marked[k]) {
            b->effectStep.marked[k] = 0;
            // Marks are shifted along with the cards, so those still waiting keep their marks at
            // their new positions.
            removeDeckCard(b, side, k, true);
            return;
        }
}

// Counts var 0 down and var 1 up one card every 7 frames (var `clock`
// collects the frame time), shown in panel fields `down` and `up`; true once
// var 0 has run out.
bool tickCounts(CardBattle* b, CardScreen* s, int32_t side, int32_t clock, int32_t down, int32_t up) {
    CardStep& st = b->effectStep;
    st.vars[clock] += frameTime();
    if (st.vars[clock] < TICK) return false;
    bool done = false;
    // The end is noticed one tick after the last card. With two cards, the ticks at 7 and 14
    // frames move them and the tick at 21 reports that the count is done.
    if (st.vars[0] < 1) {
        done = true;
    } else {
        st.vars[0]--;
        st.vars[1]++;
    }
    s->setPanelValue(s, side & 1, down, st.vars[0]);
    s->setPanelValue(s, side & 1, up, st.vars[1]);
    // Subtracts the tick instead of clearing the clock, so surplus frame time counts towards the
    // next card.
    st.vars[clock] -= TICK;
    return done;
}

}  // namespace

bool CARDGAME_appendToHand(CardPile* p, int16_t card) {
    // Returns false without changing the pile, and callers use that to leave the card where it
    // came from. A negative count is refused too, since it would index before the array.
    if (p->handCount < 0 || p->handCount >= CARD_HAND_MAX) {
        refused(*p, "hand", CARD_HAND_MAX, card);
        return false;
    }
    p->hand[p->handCount++] = card;
    return true;
}

bool CARDGAME_appendToDiscards(CardPile* p, int16_t card) {
    // Same contract as for the hand: on false the caller must not remove the card from its old
    // pile.
    if (p->discardCount < 0 || p->discardCount >= CARD_DECK_SIZE) {
        refused(*p, "discard pile", CARD_DECK_SIZE, card);
        return false;
    }
    p->discards[p->discardCount++] = card;
    return true;
}

// ---- A hand counted into the discards ----------------------------------------

void CARDGAME_startHandCount(CardBattle* b, CardScreen*, int32_t side) {
    CardStep& st = b->effectStep;
    st.state = 1;
    st.time = 0;
    // These are copies for the display. The piles themselves stay as they are until
    // CARDGAME_discardHand has finished counting.
    st.vars[0] = pileOf(b, side).handCount;
    st.vars[1] = pileOf(b, side).discardCount;
    st.vars[2] = 0;
}

int32_t CARDGAME_discardHand(CardBattle* b, CardScreen* s, int32_t side) {
    CardStep& st = b->effectStep;
    if (st.state == 1) {
        st.time += frameTime();
        if (tickCounts(b, s, side, 2, CARD_PANEL_HAND, CARD_PANEL_DISCARDS)) st.state = 2;
        return 0;
    }
    CardPile& p = pileOf(b, side);
    // All cards move in one pass once the counting is over. Refused cards are packed to the front
    // of the hand; kept never exceeds i, so no unread card is overwritten. With three cards and
    // room for two, the third ends at position 0 and the hand count becomes 1.
    int32_t kept = 0;
    for (int32_t i = 0; i < p.handCount && i < CARD_HAND_MAX; i++)
        if (!CARDGAME_appendToDiscards(&p, p.hand[i])) p.hand[kept++] = p.hand[i];
    p.handCount = (int16_t)kept;
    return 1;
}

// ---- Colour values -----------------------------------------------------------

void CARDGAME_startColorChange(CardBattle* b, CardScreen*, int32_t amount, int32_t interval) {
    CardStep& st = b->effectStep;
    st.vars[2] = interval;
    st.vars[3] = amount;
    // The step function enters its first state through nextState, which sets up the panel flags
    // and resets the timer. The sign of the amount gives the direction.
    st.nextState = 1;
}

int32_t CARDGAME_stepColorValue(CardBattle* b, CardScreen* s, int32_t side, int32_t colour) {
    CardStep& st = b->effectStep;
    // Reports completion for a colour outside the array, so the effect goes on instead of waiting.
    if (colour < 0 || colour >= CARD_COLOR_VALUES) return 1;
    uint8_t& v = pileOf(b, side).points[colour];
    // A state chosen at the end of one call takes effect at the start of the next. Entering state
    // 1 restarts the timer for another point; entering state 2 clears the panel flags and
    // finishes.
    if (st.nextState) {
        if (st.nextState == 1) {
            // Colours take two neighbouring bits, one per side: colour 2 on side 1 gives bit 5.
            s->setPanelFlags(s, 1 << (2 * colour + (side & 1)));
            st.time = 0;
            st.vars[0] = 0;
        } else {
            s->clearPanelFlags(s);
        }
        st.state = st.nextState;
        st.nextState = 0;
    }
    if (st.state == 2) return 1;
    if (st.state != 1) return 0;
    // The value changes once in each round, halfway through. With an interval of 16 it changes
    // when time is 8, and the round ends when time reaches 17, so one point takes 17 calls. Time
    // counts calls here, not frame time.
    if (st.time == st.vars[2] / 2) {
        if (st.vars[3] < 1) {
            if (v > 0) v--;
            // The remaining amount moves towards 0 from either side, even when the value is
            // already at its limit.
            st.vars[3]++;
        } else {
            if (v < VALUE_MAX) v++;
            st.vars[3]--;
        }
        SOUND.playSound(MENU_SOUND_TICK);
        s->setPanelValue(s, side & 1, colour, v);
    }
    st.time++;
    // Lowering may end early: a value of 2 with an amount of -5 stops after two rounds because the
    // value is 0. A raise is not cut short by this test, since the value is at least 1 after its
    // first change.
    if (st.time > st.vars[2]) st.nextState = st.vars[3] == 0 || v == 0 ? 2 : 1;
    return 0;
}

void CARDGAME_startColorDrain(CardBattle* b, CardScreen* s) {
    // Only the interval of 16 matters to the drain, which ends by looking at the values rather
    // than by counting the amount down.
    CARDGAME_startColorChange(b, s, -128, 16);
    b->effectStep.vars[4] = 0;
}

int32_t CARDGAME_drainColorValues(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    if (st.nextState) {
        if (st.nextState == 1) {
            s->setPanelFlags(s, ALL_COLOURS);
            st.time = 0;
            st.vars[0] = 0;
        } else {
            s->clearPanelFlags(s);
        }
        st.state = st.nextState;
        st.nextState = 0;
    }
    if (st.state == 2) return 1;
    if (st.state != 1) return 0;
    bool any = false;
    // All values of both sides drop in the same call, so the largest one sets the length. If it is
    // 3, the drain takes three rounds of 17 calls; smaller values wait at 0.
    for (int32_t side = 0; side < 2; side++)
        for (int32_t c = 0; c < CARD_COLOR_VALUES; c++) {
            uint8_t& v = pileOf(b, side).points[c];
            if (st.time == st.vars[2] / 2) {
                if (v > 0) v--;
                s->setPanelValue(s, side, c, v);
            }
            // Taken after the decrement, so the last call of a round already sees the lowered
            // values. Values that are all 0 at the start still run through one round.
            any = any || v > 0;
        }
    st.time++;
    if (st.time > st.vars[2]) st.nextState = any ? 1 : 2;
    return 0;
}

// ---- The previous play and the kept card ---------------------------------------

void CARDGAME_startCloseGauge(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    st.time = 0;
    st.state = 1;
    // Without a play below the resolving one there is nothing to discard.
    if (b->record.playCount < 2 || b->record.playCount > CARD_CHAIN_PLAYS) {
        // State 3 makes CARDGAME_discardPrevCard return 1 at once. This also keeps its indexes n -
        // 2 valid, as states 1 and 2 are reached only with two or more plays.
        st.state = 3;
        return;
    }
    // The resolving play is at playCount - 1, so the one to discard is one place below: with two
    // plays, that is index 0.
    s->closeGauge(s, b->record.playCount - 2);
}

int32_t CARDGAME_discardPrevCard(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    const int32_t n = b->record.playCount;
    switch (st.state) {
        case 1: {
            // Repeated until the shake reports its end; the code below then runs once, because the
            // state changes with it.
            if (!CARDGAME_stepShakeAway(b, s, n + 10)) return 0;
            st.vars[0] = 10;
            st.state = 2;
            const CardPlay& prev = b->record.plays[n - 2];
            // The card goes to the discards of the side that played it, which may differ from the
            // side whose play is resolving. Both panels are refreshed for that reason.
            CARDGAME_appendToDiscards(&pileOf(b, prev.side), prev.card);
            for (int32_t side = 0; side < 2; side++)
                s->setPanelValue(s, side, CARD_PANEL_DISCARDS, pileOf(b, side).discardCount);
            return 0;
        }
        case 2:
            st.vars[0] -= frameTime();
            if (st.vars[0] > 0) return 0;
            st.state = 3;
            // The cancelled play no longer aims at the play below it.
            if (n >= 3) b->record.plays[n - 3].mark = 0;
            for (int32_t i = 0; i < 15; i++) s->sprites[i].marks[n - 2] = 0;
            return 0;
        default: return 1;
    }
}

int32_t CARDGAME_keepLastCard(CardBattle* b, CardScreen*) {
    const int32_t n = b->record.playCount;
    if (n < 1 || n > CARD_CHAIN_PLAYS) return 1;
    b->keptCount++;
    // The slot is stored plus one, so slot 0 is kept as 1 and a reader has to subtract one again.
    // A second card kept replaces the first here, while keptCount goes on rising.
    b->keptCard = (uint8_t)(b->record.plays[n - 1].card + 1);
    return 1;
}

// ---- A chosen hand or deck card shown and discarded ------------------------------

void CARDGAME_showPileCard(CardBattle* b, CardScreen* s, int32_t side, int32_t which) {
    CardStep& st = b->effectStep;
    const CardPile& p = pileOf(b, side);
    const int32_t at = st.choice;
    st.time = 0;
    // A choice outside its pile (a pick that found nothing) moves no card.
    if (which == 0 ? !inHand(p, at) : !inDeck(p, at)) {
        // State 4 is the finished state of CARDGAME_discardPickedCard, so its first call returns 1
        // and leaves the piles alone.
        st.state = 4;
        return;
    }
    // The image slot is remembered for CARDGAME_discardPickedCard. Until that step moves the card,
    // it is still in its pile at the chosen position.
    st.vars[4] = which == 0 ? p.hand[at] : p.deck[at];
    s->addSprite(s, SHOWN, SHOW_X, HAND_Y);
    // Starting from no width, the card opens up to its full size over the scaling that follows.
    s->sprites[SHOWN].scaleX = 0;
    s->setSpriteCard(s, SHOWN, st.vars[4]);
    s->scaleSprite(s, SHOWN, 8, FULL, FULL);
    st.state = 1;
}

int32_t CARDGAME_discardPickedCard(CardBattle* b, CardScreen* s, int32_t side, int32_t from) {
    CardStep& st = b->effectStep;
    // `from` must name the same pile as `which` did in CARDGAME_showPileCard, because the choice
    // is used again as an index into it.
    CardPile& p = pileOf(b, side);
    switch (st.state) {
        case 1:
            st.time += frameTime();
            if (st.time <= 20) return 0;
            s->startMove(s, SHOWN, 10, CARDGAME_discardPositions[side & 1][0], CARDGAME_discardPositions[side & 1][1]);
            s->setSpriteScale(s, SHOWN, 0, 0);
            st.state = 2;
            return 0;
        case 2:
            if (!atRest(s, SHOWN)) return 0;
            // Set before the pile change so that the early returns below also lead to the closing
            // pause. A refused card therefore stays in its pile and the effect still ends.
            st.state = 3;
            st.time = 0;
            if (from == 0) {
                // The append comes before the removal: only a card the discards have accepted is
                // taken out of the hand.
                if (!inHand(p, st.choice) || !CARDGAME_appendToDiscards(&p, (int16_t)st.vars[4])) return 0;
                for (int32_t k = st.choice; k + 1 < p.handCount; k++) p.hand[k] = p.hand[k + 1];
                p.handCount--;
                s->setPanelValue(s, side & 1, CARD_PANEL_HAND, p.handCount);
            } else {
                if (!inDeck(p, st.choice) || !CARDGAME_appendToDiscards(&p, (int16_t)st.vars[4])) return 0;
                shiftDown(b, side, st.choice, false);
                if (side & 1) {
                    moveLimits(b, 1);
                    renumberDraws(b);
                }
                // Follows the shift, which had to read the old deckTop. The computer's limits are
                // then bounded again against the new one.
                leaveDeck(p);
                if (side & 1) boundLimits(b);
                s->setPanelValue(s, side & 1, CARD_PANEL_DECK, p.deckCount);
            }
            s->setPanelValue(s, side & 1, CARD_PANEL_DISCARDS, p.discardCount);
            return 0;
        case 3:
            st.time += frameTime();
            if (st.time > HOLD) st.state = 4;
            return 0;
        default: return 1;
    }
}

// ---- A chosen deck or discard card taken into the hand -----------------------------

void CARDGAME_takeCardToHand(CardBattle* b, CardScreen* s, int32_t side, int32_t which) {
    CardStep& st = b->effectStep;
    CardPile& p = pileOf(b, side);
    const int32_t at = st.choice;
    st.vars[4] = p.handCount;
    // Here 3 means the deck and other values the discards; CARDGAME_drawFromDeck has to be given
    // the same value.
    const bool valid = which == 3 ? inDeck(p, at) : inDiscards(p, at);
    // A choice outside its pile, or a full hand, moves no card.
    if (!valid || !CARDGAME_appendToHand(&p, which == 3 ? p.deck[at] : p.discards[at])) {
        st.state = 6;
        return;
    }
    // A count of 1 after the append means that the hand was empty before.
    showIncomingHand(b, s, side, p.handCount == 1);
    st.state = 1;
}

int32_t CARDGAME_drawFromDeck(CardBattle* b, CardScreen* s, int32_t side, int32_t which) {
    CardStep& st = b->effectStep;
    CardPile& p = pileOf(b, side);
    // The new card was appended last, and hand positions double as sprite numbers.
    const int32_t sprite = p.handCount - 1;
    switch (st.state) {
        case 1:
            holdOffScreen(s, sprite, sprite + 1);
            if (!readyForCards(b, s, side)) return 0;
            moveToHand(s, sprite, p.handCount);
            st.state = 2;
            return 0;
        case 2:
            if (!atRest(s, sprite)) return 0;
            st.state = 4;
            st.time = HOLD;
            if (which == 4) {
                takeChosenDiscard(b, side);
            } else {
                removeDeckCard(b, side, st.choice, false);
                // Read from the hand because the deck has just been shifted, and the chosen
                // position no longer holds this card.
                const int32_t colour = sprite >= 0 ? colorOf(b, p.hand[sprite]) : 0;
                // A card from the deck with a colour of 1 to 5 blinks first and adds its point in
                // state 3. A card taken back from the discards skips this and adds none.
                if (colour >= 1 && colour <= 5) {
                    st.state = 3;
                    s->startBlink(s, sprite);
                }
            }
            showPileCounts(b, s);
            return 0;
        case 3:
            if (!atRest(s, sprite)) return 0;
            st.state = 4;
            st.time = HOLD;
            if (sprite >= 0) addDrawnPoint(b, s, side, p.hand[sprite]);
            return 0;
        case 4:
            st.time -= frameTime();
            if (st.time > 0) return 0;
            st.state = 5;
            s->closePanel(s, side & 1);
            b->anim.next = b->anim.hide;
            return 0;
        case 5:
            // Waits for the panel and the hand animation together, so that whatever follows starts
            // with both gone.
            if (s->panels[side & 1].state == 0 && b->anim.current == CARD_ANIM_NONE) st.state = 6;
            return 0;
        default: return 1;
    }
}

// ---- The discards returned to the deck ---------------------------------------------

void CARDGAME_startDiscardCount(CardBattle* b, CardScreen*, int32_t side) {
    CardStep& st = b->effectStep;
    st.time = 0;
    st.vars[3] = 0;
    // Display copies again: the cards themselves move in CARDGAME_returnUsedCards after the count
    // has run down.
    st.vars[0] = pileOf(b, side).discardCount;
    st.vars[1] = pileOf(b, side).deckCount;
    st.state = 1;
}

int32_t CARDGAME_returnUsedCards(CardBattle* b, CardScreen* s, int32_t side) {
    CardStep& st = b->effectStep;
    if (st.state == 1) {
        if (tickCounts(b, s, side, 3, CARD_PANEL_DISCARDS, CARD_PANEL_DECK)) st.state = 2;
        return 0;
    }
    CardPile& p = pileOf(b, side);
    int32_t k = p.discardCount < CARD_DECK_SIZE ? p.discardCount : (int32_t)CARD_DECK_SIZE;
    // Takes the newest discard first and stops when the deck reaches position 0, leaving k at the
    // last card that found no place.
    for (k--; k >= 0 && p.deckTop > 0; k--) {
        p.deckTop--;
        p.deckCount++;
        if ((side & 1) == 0) {
            p.deck[p.deckTop] = p.discards[k];
            continue;
        }
        // The computer's returned cards wait at the bottom of its deck.
        for (int32_t i = p.deckTop; i < CARD_DECK_SIZE - 1; i++) {
            p.deck[i] = p.deck[i + 1];
            b->opponentDraws[i] = b->opponentDraws[i + 1];
        }
        p.deck[CARD_DECK_SIZE - 1] = p.discards[k];
        b->opponentDraws[CARD_DECK_SIZE - 1].group = GROUP_RESERVE;
        moveLimits(b, -1);
    }
    for (int32_t left = k; left >= 0; left--) refused(p, "deck", CARD_DECK_SIZE, p.discards[left]);
    // If everything was returned, k is -1 and the pile is empty. Otherwise positions 0 to k remain
    // as discards.
    p.discardCount = (int16_t)(k + 1);
    // The computer's deck is not shuffled, since its draw entries are tied to positions; they only
    // need new order numbers. The player's whole deck is shuffled, old cards included.
    if (side & 1) renumberDraws(b);
    else b->shufflePile(b, p.deckTop, p.deckCount);
    return 1;
}

// ---- Marked cards drawn ----------------------------------------------------------

void CARDGAME_startDraw(CardBattle* b, CardScreen*, int32_t count) {
    CardStep& st = b->effectStep;
    for (int32_t i = 0; i < CARD_DECK_SIZE; i++) st.marked[i] = 0;
    // A negative count becomes 0 before the cast to a byte, which would turn -1 into 255.
    st.count = (uint8_t)(count < 0 ? 0 : count);
    st.flags = 0;
}

int32_t CARDGAME_markDrawnCards(CardBattle* b, CardScreen*, int32_t side) {
    CardStep& st = b->effectStep;
    const CardPile& p = pileOf(b, side);
    if (st.count == 0) return 1;
    if ((side & 1) == 0) {
        for (int32_t i = 0; i < st.count; i++) {
            const int32_t at = top(p) + i;
            // The count is cut to what the deck can give. With deckTop 38 and a draw of three,
            // positions 38 and 39 are marked, the third falls on 40, flags becomes 1 and the count
            // 2.
            if (at >= CARD_DECK_SIZE) {
                st.flags = 1;
                st.count = (uint8_t)i;
                break;
            }
            st.marked[at] = 1;
        }
        return 1;
    }
    const int32_t left = CARD_DECK_SIZE - top(p);
    if (left < st.count) {
        st.flags = 1;
        st.count = (uint8_t)left;
    }
    // The round's own group comes from the top, anything else from the bottom.
    int32_t low = top(p), high = CARD_DECK_SIZE - 1;
    for (int32_t i = 0; i < st.count && low <= high; i++) {
        // In round 0 the matching group is 2, in round 2 it is 6. Low advances only on a match, so
        // once the top card belongs to another group the rest of the draw comes from the bottom.
        // The two ends cannot mark the same card twice.
        if (b->opponentDraws[low].group == (b->round + 1) * 2) st.marked[low++] = 1;
        else st.marked[high--] = 1;
    }
    return 1;
}

void CARDGAME_drawMarkedCards(CardBattle* b, CardScreen* s, int32_t side) {
    CardStep& st = b->effectStep;
    CardPile& p = pileOf(b, side);
    // The hand count before the draw is the position of the first new card, where
    // CARDGAME_drawNewCards begins.
    st.vars[4] = p.handCount;
    st.vars[1] = 0;
    const bool wasEmpty = p.handCount == 0;
    // Cards are copied into the hand here but stay in the deck, still marked. takeMarkedCard
    // removes them one at a time as the sprites arrive, so the marks must survive until then.
    for (int32_t k = top(p); k < CARD_DECK_SIZE; k++) {
        if (!st.marked[k]) continue;
        // A card the hand has no room for stays in the deck, unmarked.
        if (CARDGAME_appendToHand(&p, p.deck[k])) st.vars[1] = 1;
        else st.marked[k] = 0;
    }
    showIncomingHand(b, s, side, wasEmpty);
    st.state = 1;
}

int32_t CARDGAME_drawNewCards(CardBattle* b, CardScreen* s, int32_t side) {
    CardStep& st = b->effectStep;
    CardPile& p = pileOf(b, side);
    switch (st.state) {
        case 1:
            // New sprites wait off screen until the panel and the layout are ready, and then come
            // in one after another.
            holdOffScreen(s, st.vars[4], p.handCount);
            if (!readyForCards(b, s, side)) return 0;
            st.time = 0;
            st.vars[0] = st.vars[4];
            // Var 1 is 0 when no marked card reached the hand. There is no sprite to move then, so
            // the step goes straight to the message.
            if (st.vars[1] == 0) noDeckLeft(b, s, side);
            else st.state = 2;
            return 0;
        case 2:
            moveToHand(s, st.vars[0], p.handCount);
            st.state = 3;
            return 0;
        case 3:
            if (!atRest(s, st.vars[0])) return 0;
            // The call in this condition also adds the point. A card that earned one waits in
            // state 4 for its blink to end; others move straight on to the next card.
            if (inHand(p, st.vars[0]) && addDrawnPoint(b, s, side, p.hand[st.vars[0]])) {
                s->startBlink(s, st.vars[0]);
                st.state = 4;
                takeMarkedCard(b, side);
            } else {
                takeMarkedCard(b, side);
                goToNextCard(b, s, side);
            }
            return 0;
        case 4:
            if (atRest(s, st.vars[0])) goToNextCard(b, s, side);
            return 0;
        case 5:
            // Buttons are read only once the message is fully open, so a press during its opening
            // does not dismiss it.
            if (s->message.state == MESSAGE_OPEN) st.state = 6;
            return 0;
        case 6:
            if (PAD.getPressed(0) & (BUTTON_CONFIRM | BUTTON_CANCEL)) {
                s->closeMessage(s);
                st.state = 7;
            }
            return 0;
        case 7:
            if (s->message.state == 0) {
                st.time = HOLD;
                st.state = 8;
            }
            return 0;
        case 8:
            // The pile counts on the panels are brought up to date here, after the draw and any
            // message, and stay visible for the pause.
            showPileCounts(b, s);
            st.time -= frameTime();
            if (st.time > 0) return 0;
            s->closePanel(s, side & 1);
            b->anim.next = b->anim.hide;
            st.state = 9;
            return 0;
        case 9:
            if (s->panels[side & 1].state == 0 && b->anim.current == CARD_ANIM_NONE) st.state = 10;
            return 0;
        default: return 1;
    }
}
