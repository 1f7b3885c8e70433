// The choices effects need: one card from a hand, deck or discard pile
// (browsed as a fan of sprites), the questions asked when an option card is
// played, and the computer's picks in the same places.
#include "cardgame/card_battle.h"

#include "engine/card_drawer.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/system.h"
#include "pc/state_scope.h"
#include "steps_common.h"

PC_SCOPE_DATA(cardgame) int32_t CARDGAME_selectionText = 25;

namespace {

// PLAYING is the sprite of the card being played. Browsed cards rest at REST_Y, and the one under
// the cursor slides to LIFT_Y. NO_RANK is the rank given to a slot without a card.
enum {
    PLAYING = 15,
    ROW_X = 0x1800,
    REST_Y = 0x6100,
    LIFT_Y = 0x5C00,
    NO_RANK = 400,
};

// The side and pile that a show animation lays out.
int32_t animSide(int32_t anim) { return anim >= CARD_ANIM_SHOW_OPPONENT_HAND ? 1 : 0; }

int32_t countOf(const CardPile& p, int32_t pile) {
    // Pile 0 is the hand, 3 the discards, and any other number the deck. The count is held between
    // 0 and CARD_DECK_SIZE because it bounds later loops over arrays.
    int32_t n = pile == 0 ? p.handCount : pile == 3 ? p.discardCount : p.deckCount;
    return n < 0 ? 0 : n > CARD_DECK_SIZE ? (int32_t)CARD_DECK_SIZE : n;
}

int32_t animOf(int32_t side, int32_t pile) {
    int32_t base = pile == 0 ? CARD_ANIM_SHOW_HAND : pile == 3 ? CARD_ANIM_SHOW_DISCARDS : CARD_ANIM_SHOW_DECK;
    return base + (side ? 6 : 0);
}

int32_t textOf(int32_t anim) {
    switch (anim) {
        case CARD_ANIM_SHOW_HAND: return 25;
        case CARD_ANIM_SHOW_DECK: return 26;
        case CARD_ANIM_SHOW_DISCARDS: return 27;
        case CARD_ANIM_SHOW_OPPONENT_DECK: return 29;
        default: return 28;
    }
}

// The image slots of the browsed pile, in the order its positions count.
const int16_t* cardsOf(CardBattle* b, int32_t anim) {
    CardPile& p = pileOf(b, animSide(anim));
    switch ((anim - CARD_ANIM_SHOW_HAND) % 6) {
        case 0: return p.hand;
        // The pointer starts at deckTop, so position 0 is the first card left and browsed
        // positions are offsets from deckTop, not deck indexes.
        case 2: return p.deck + (p.deckTop < 0 ? 0 : p.deckTop > CARD_DECK_SIZE ? (int32_t)CARD_DECK_SIZE : (int32_t)p.deckTop);
        default: return p.discards;
    }
}

int32_t rankOf(CardBattle* b, int32_t slot) {
    const CardImage* c = CARDGAME_cardOfSlot(b->cards, slot);
    return c ? (int32_t)c->rank : (int32_t)NO_RANK;
}

const CardPlay& playing(const CardBattle* b) {
    // plays[playCount] is the entry after the recorded plays, the one still being made. A count
    // out of range falls back to the first or last entry.
    int32_t n = b->record.playCount;
    return b->record.plays[n < 0 ? 0 : n < CARD_CHAIN_PLAYS ? n : CARD_CHAIN_PLAYS - 1];
}

void growPlaying(CardBattle* b, CardScreen* s, int32_t x, int32_t y) {
    s->addSprite(s, PLAYING, x, y);
    s->setSpriteCard(s, PLAYING, playing(b).card);
    s->sprites[PLAYING].scaleX = 0;
    s->scaleSprite(s, PLAYING, 8, FULL, FULL);
}

// Runs once on entering a state, when CARDGAME_chooseCard picks up nextState, so the timers reset
// here then run on while the state lasts.
void enterChoice(CardBattle* b, CardScreen* s, int32_t mode, int32_t state) {
    CardStep& st = b->effectStep;
    switch (state) {
        case 1:
            b->anim.next = (uint8_t)st.vars[4];
            CARDGAME_selectionText = textOf(st.vars[4]);
            if (mode == 2) s->openPanel(s, 0);
            st.vars[0] = st.vars[1] = st.time = st.choice = st.count = 0;
            break;
        case 2: st.vars[0] = st.time = 0; break;
        case 3:
            SOUND.playSound(MENU_SOUND_CONFIRM);
            st.vars[0] = st.time = 0;
            break;
        case 4:
            if (mode == 1) s->scaleSprite(s, PLAYING, 8, 0, FULL);
            st.vars[0] = st.time = 0;
            b->anim.next = b->anim.hide;
            for (int w : {4, 0, 1, 2, 3}) s->closeWindow(s, w);
            break;
        default: break;
    }
    st.state = (uint8_t)state;
}

// After a deck choice the chosen card is the one drawn next.
void takePickedCard(CardBattle* b) {
    CardStep& st = b->effectStep;
    // The choice counts from deckTop. With deckTop 10 and choice 4, card 14 is swapped to 10, the
    // choice becomes 10, and the cards from 11 on are shuffled, since CARDGAME_setupCardChoice had
    // sorted them.
    if (st.vars[4] == CARD_ANIM_SHOW_DECK) {
        CardPile& p = pileOf(b, 0);
        int32_t at = p.deckTop + st.choice;
        if (at < 0 || at >= CARD_DECK_SIZE || p.deckTop >= CARD_DECK_SIZE) return;
        std::swap(p.deck[at], p.deck[p.deckTop]);
        st.choice = p.deckTop;
        b->shufflePile(b, p.deckTop + 1, p.deckCount - 1);
    } else if (st.vars[4] == CARD_ANIM_SHOW_OPPONENT_DECK) {
        CardPile& p = pileOf(b, 1);
        int32_t at = p.deckTop + st.choice;
        if (at < 0 || at >= CARD_DECK_SIZE) return;
        st.choice = b->opponentDraws[at].order;
        CARDGAME_sortOpponentCards(b);
    }
}

void startQuestion(CardBattle* b, CardScreen* s, int32_t mask, int32_t dimmed) {
    CardStep& st = b->effectStep;
    s->resetPanels(s);
    if (mask) s->setPanelFlags(s, mask);
    st.choice = 0;
    st.state = 1;
    // The pile question keeps the mask here to test for an empty pile. The other two use the same
    // variable as a flag, 1 when there is something to confirm, so they must set it after this
    // call.
    st.vars[4] = mask;
    growPlaying(b, s, 0xE500, REST_Y);
    s->openPanels(s);
    b->anim.dimAll = (uint8_t)dimmed;
    for (int i = 0; i < 15; i++) st.marked[i] = 0;
    b->anim.next = CARD_ANIM_SHOW_SLOTS;
}

bool panelsReady(const CardBattle* b, const CardScreen* s) {
    return s->panels[0].state == 2 && b->anim.current == CARD_ANIM_NONE;
}

void cancelQuestion(CardBattle* b, CardScreen* s) {
    SOUND.playSound(MENU_SOUND_CANCEL);
    s->closePanels(s);
    b->effectStep.choice = 1;
    // State 3 lets the panels close before the answer is given, so the caller hears of the cancel
    // only then.
    b->effectStep.state = 3;
    s->scaleSprite(s, PLAYING, 4, 0, FULL);
    b->anim.next = CARD_ANIM_HIDE_SLOTS;
}

// State 3 of a question: 0 once the panels have closed after a cancel.
int32_t closedAfterCancel(CardBattle* b, CardScreen* s) {
    if (s->panels[0].state != 0 || b->anim.current != CARD_ANIM_NONE) return -1;
    s->removeSprite(s, PLAYING);
    s->clearPanelFlags(s);
    return 0;
}

// The mask names the pile that must hold a card before Confirm counts. A mask not listed here
// never blocks it.
bool pileEmpty(CardBattle* b, int32_t mask) {
    switch (mask) {
        case 0x8000: return pileOf(b, 1).handCount <= 0;
        case 0x4000: return pileOf(b, 0).handCount <= 0;
        case 0x2000: return pileOf(b, 1).deckCount <= 0;
        case 0x1400:
        case 0x400: return pileOf(b, 0).discardCount <= 0;
        case 0x1000: return pileOf(b, 0).deckCount <= 0;
        default: return false;
    }
}

bool aimsAt(CardBattle* b, CardScreen* s, int32_t kind, int32_t side, int32_t i) {
    // The slots of both rows are counted in one run: row 0 first, then row 1 from CARD_ROW_USED.
    // Kinds 1 and 2 go by row, 3 takes every slot, and 4 to 8 go by colour on either side.
    const int32_t row = i / CARD_ROW_USED;
    const int32_t colour = s->getCardColor(s, b->players[row].slots[i % CARD_ROW_USED].card);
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

void CARDGAME_setupCardChoice(CardBattle* b, CardScreen* s, int32_t side, int32_t pile) {
    CardStep& st = b->effectStep;
    CardPile& p = pileOf(b, side);
    st.vars[4] = animOf(side & 1, pile);
    st.vars[3] = countOf(p, pile);
    if (pile == 1 || pile == 2) {
        int32_t top = p.deckTop < 0 ? 0 : p.deckTop > CARD_DECK_SIZE ? (int32_t)CARD_DECK_SIZE : (int32_t)p.deckTop;
        // Only the deck from its top on is sorted: the start goes in the low half of the argument
        // and the end in the upper. The opponent's deck is sorted for pile 1 only, in mode 3.
        if ((side & 1) == 0) b->sortCards(b, p.deck, top | CARD_DECK_SIZE << 16, 2);
        else if (pile == 1) b->sortCards(b, p.deck, top | CARD_DECK_SIZE << 16, 3);
    }
    for (int32_t i = 0; i < st.vars[3]; i++) {
        st.marked[i] = 0;
        // The caller must have filled eligible before this, or the wrong cards are dimmed.
        s->sprites[i < CARD_SPRITES ? i : 0].dimmed = st.eligible[i] ? 0 : 1;
    }
    st.nextState = 1;
    CARDGAME_clearCardInfo(b, s);
    st.cursor = 0;
    st.choice = -1;
}

void CARDGAME_setupSideChoice(CardBattle* b, CardScreen* s, int32_t side) { CARDGAME_setupCardChoice(b, s, side, 0); }

void CARDGAME_moveHandHighlight(CardBattle* b, CardScreen* s, int32_t delta) {
    CardStep& st = b->effectStep;
    SOUND.playSound(MENU_SOUND_MOVE);
    const int32_t at = st.cursor < CARD_SPRITES ? st.cursor : 0;
    // The offset is worked out from the cursor, so the old card must be sent back before the
    // cursor changes. Keeping the new position in range is the caller's job.
    s->startSlide(s, at, 5, s->getHandOffset(s, st.vars[3], st.cursor) + ROW_X, REST_Y);
    s->sprites[at].highlight = 0;
    s->sprites[at].moving = 0;
    st.cursor += delta;
    const int32_t to = st.cursor < CARD_SPRITES && st.cursor >= 0 ? st.cursor : 0;
    s->startSlide(s, to, 1, s->getHandOffset(s, st.vars[3], st.cursor) + ROW_X, LIFT_Y);
    s->sprites[to].highlight = 1;
}

void CARDGAME_browseHand(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    const uint16_t pressed = PAD.getPressed(0), moved = pressed | PAD.getRepeated(0);
    if (st.cursor >= 0 && st.cursor < CARD_SPRITES) s->sprites[st.cursor].highlight = 1;
    // The tests exclude each other, so a move in the same update wins over Confirm. Confirm on a
    // card that is not eligible does nothing.
    if ((moved & BUTTON_LEFT) && st.cursor > 0) CARDGAME_moveHandHighlight(b, s, -1);
    else if ((moved & BUTTON_RIGHT) && st.cursor < st.vars[3] - 1) CARDGAME_moveHandHighlight(b, s, 1);
    else if ((pressed & BUTTON_CONFIRM) && st.cursor >= 0 && st.cursor < 41 && st.eligible[st.cursor]) st.nextState = 3;
    // Cleared here, then set to 1 by CARDGAME_chooseCard if Cancel is pressed, so browsing must
    // come first there.
    st.flags = 0;
}

// Returns 0 while the choice runs, then 1 for a cancel or 2 for a picked card. Only mode 1 can be
// cancelled, and it also shows the card being played; mode 2 opens a panel and closes it after the
// pick.
int32_t CARDGAME_chooseCard(CardBattle* b, CardScreen* s, int32_t mode) {
    CardStep& st = b->effectStep;
    if (st.nextState) {
        int32_t state = st.nextState;
        st.nextState = 0;
        enterChoice(b, s, mode, state);
    }
    switch (st.state) {
        case 1:
            st.vars[1] = CARDGAME_openStepWindows(b, s, 2, CARDGAME_selectionText, st.time, st.vars[1]);
            CARDGAME_showCardInfo(b, s, 0);
            if (st.time == 2 && mode == 1) {
                growPlaying(b, s, CARDGAME_slotRowPositions[SHIFT_PAL_SCREEN ? 1 : 0][0],
                            CARDGAME_slotRowPositions[SHIFT_PAL_SCREEN ? 1 : 0][1]);
            }
            // The wait grows with the cards laid out: 10 cards need a time above 10 * 4 + 14 = 54
            // before the first is lifted.
            if (st.time > b->anim.count * 4 + 14) {
                st.state = 2;
                s->startSlide(s, 0, 5, ROW_X, LIFT_Y);
                s->sprites[0].highlight = 1;
            }
            st.time++;
            return 0;
        case 2:
            CARDGAME_browseHand(b, s);
            if (mode == 1 && (PAD.getPressed(0) & BUTTON_CANCEL)) {
                SOUND.playSound(MENU_SOUND_CANCEL);
                st.flags = 1;
                st.nextState = 4;
            }
            CARDGAME_showCardInfo(b, s, 0);
            return 0;
        case 3:
            if (CARDGAME_stepPulseCard(b, s)) {
                st.flags = 2;
                st.nextState = 4;
                if (mode == 2) s->closePanel(s, 0);
            }
            CARDGAME_showCardInfo(b, s, 0);
            return 0;
        case 4:
            // With 10 cards this returns 0 while time runs from 0 to 45, which leaves the hide
            // animation time to play.
            if (st.time++ <= st.vars[3] * 4 + 5) return 0;
            // A cancel comes through here too, so only the returned flags tell whether the choice
            // counts.
            st.choice = st.cursor;
            takePickedCard(b);
            if (st.choice >= 0 && st.choice < CARD_DECK_SIZE) st.marked[st.choice] = 1;
            st.nextState = st.next = st.id = 0;
            return st.flags;
        default:
            return 0;
    }
}

int32_t CARDGAME_pickComputerCards(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    CardPile& p = pileOf(b, 1);
    for (int32_t i = 0; i < p.handCount && i < CARD_DECK_SIZE; i++) {
        st.marked[i] = 0;
        // Goes on rather than stopping, so that the marks of the remaining hand are cleared. count
        // is not reset here and carries on from its value on entry.
        if (st.count >= CARD_ROW_USED) continue;
        // The opponent's card slots start at CARD_DECK_SIZE, so the subtraction gives the index
        // into opponentPlans.
        const int32_t place = p.hand[i] - CARD_DECK_SIZE;
        const int32_t kind = place >= 0 && place < CARD_DECK_SIZE ? b->opponentPlans[place].kind : 0;
        if (kind == CARDGAME_planRoles.neverPutOut || !CARDGAME_canPlayCard(b, p.points, p.hand[i])) continue;
        CARDGAME_addCardPoints(b, s, &p, i, 0);
        st.marked[i] = 1;
        st.count++;
    }
    return 1;
}

void CARDGAME_pickBestPileCard(CardBattle* b, CardScreen*, int32_t lowest) {
    CardStep& st = b->effectStep;
    const int16_t* cards = cardsOf(b, st.vars[4]);
    int32_t best = -1;
    for (int32_t i = 0; i < st.vars[3] && i < CARD_DECK_SIZE; i++) {
        if (!st.eligible[i]) continue;
        // Ties differ: the lowest search keeps the first of equals, the highest takes the last.
        // Ranks 5, 5, 9, 9 give index 0 for the lowest and 3 for the highest.
        if (best < 0) best = i;
        else if (lowest ? rankOf(b, cards[i]) < rankOf(b, cards[best]) : rankOf(b, cards[i]) >= rankOf(b, cards[best]))
            best = i;
    }
    st.choice = best;
}

void CARDGAME_pickComputerDeckCard(CardBattle* b, CardScreen*) {
    CardStep& st = b->effectStep;
    const CardPile& p = pileOf(b, 1);
    const int32_t top = p.deckTop < 0 ? 0 : p.deckTop;
    int32_t at = -1;
    // Looks first at the cards before drawEnd, then back from the end of the deck, and at last
    // takes the top card, eligible or not. eligible counts from top: with top 12, card 15 reads
    // eligible[3].
    for (int32_t i = top; i < b->drawEnd && i < CARD_DECK_SIZE && at < 0; i++)
        if (st.eligible[i - top]) at = i;
    for (int32_t i = CARD_DECK_SIZE - 1; i > top && at < 0; i--)
        if (st.eligible[i - top]) at = i;
    if (at < 0) at = top;
    st.choice = at;
    if (at < CARD_DECK_SIZE) st.marked[at] = 1;
}

void CARDGAME_pickLowestPlayerCard(CardBattle* b, CardScreen*) {
    CardStep& st = b->effectStep;
    const CardPile& p = pileOf(b, 0);
    int32_t best = p.deckTop, rank = NO_RANK;
    for (int32_t i = p.deckTop < 0 ? 0 : p.deckTop; i < CARD_DECK_SIZE; i++) {
        int32_t r = rankOf(b, p.deck[i]);
        // The test is strict, so the first of equals stays. A slot without a card ranks 400, the
        // starting value, so it cannot win; if nothing ranks lower, the choice stays at deckTop.
        if (r < rank) rank = r, best = i;
    }
    st.choice = best;
}

void CARDGAME_startPileChoice(CardBattle* b, CardScreen* s, int32_t mask) { startQuestion(b, s, mask, 2); }

// Returns -1 while the question is open, 1 at once on Confirm, and 0 when the panels have closed
// after a cancel. The other two question steps answer the same way.
int32_t CARDGAME_stepPileChoice(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    const uint16_t pressed = PAD.getPressed(0);
    switch (st.state) {
        case 1:
            if (panelsReady(b, s)) st.state = 2;
            return -1;
        case 2:
            if (pressed & BUTTON_CONFIRM) {
                if (pileEmpty(b, st.vars[4])) return -1;
                SOUND.playSound(MENU_SOUND_CONFIRM);
                return 1;
            }
            if (pressed & BUTTON_CANCEL) cancelQuestion(b, s);
            return -1;
        case 3:
            return closedAfterCancel(b, s);
        default:
            return -1;
    }
}

void CARDGAME_startPreviousCardChoice(CardBattle* b, CardScreen* s, int32_t mode) {
    CardStep& st = b->effectStep;
    startQuestion(b, s, 0, 2);
    const int32_t n = b->record.playCount;
    if (n <= 0 || n > CARD_CHAIN_PLAYS) return;
    const CardPlay& prev = b->record.plays[n - 1];
    // Leaves vars[4] at 0, as startQuestion set it from the mask, so the question can only be
    // cancelled. Mode 1 accepts only a card of colour 6.
    if (mode == 1 && s->getCardColor(s, prev.card) != 6) return;
    // Sprites of earlier plays start at 12: with 3 plays the last one is sprite 3 + 11 = 14, just
    // below PLAYING.
    s->sprites[n + 11].highlight = 1;
    s->sprites[n + 11].dimmed = 0;
    st.vars[4] = 1;
}

int32_t CARDGAME_stepPreviousCardChoice(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    const uint16_t pressed = PAD.getPressed(0);
    const int32_t n = b->record.playCount;
    switch (st.state) {
        case 1:
            if (!panelsReady(b, s)) return -1;
            st.state = 2;
            if (st.vars[4]) s->sprites[n + 11].highlight = 1;
            return -1;
        case 2:
            if ((pressed & BUTTON_CONFIRM) && st.vars[4] == 1 && n > 0 && n <= CARD_CHAIN_PLAYS) {
                SOUND.playSound(MENU_SOUND_CONFIRM);
                s->sprites[n + 11].highlight = 0;
                // With 3 plays, marked[14] becomes 4 and plays[2].mark becomes 3.
                st.marked[n + 11] = (int8_t)(n + 1);
                b->record.plays[n - 1].mark = (int16_t)n;
                return 1;
            }
            if (pressed & BUTTON_CANCEL) cancelQuestion(b, s);
            return -1;
        case 3:
            return closedAfterCancel(b, s);
        default:
            return -1;
    }
}

void CARDGAME_showTargetSlots(CardBattle* b, CardScreen* s, int32_t side, int32_t kind) {
    CardStep& st = b->effectStep;
    startQuestion(b, s, 0, 2);
    st.vars[4] = 0;
    for (int32_t i = 0; i < 2 * CARD_ROW_USED; i++) {
        st.marked[i] = 0;
        s->sprites[i].dimmed = 1;
        s->sprites[i].highlight = 0;
        // A slot beyond the row's slotCount is no target, and aimsAt is not called for it, so its
        // card is not read.
        const bool used = i % CARD_ROW_USED < b->players[i / CARD_ROW_USED].slotCount;
        if (used && aimsAt(b, s, kind, side & 1, i)) {
            st.marked[i] = 1;
            s->sprites[i].dimmed = 0;
            // One fitting slot is enough to allow Confirm; without one, only Cancel works.
            st.vars[4] = 1;
        }
    }
}

int32_t CARDGAME_stepTargetSlots(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    const uint16_t pressed = PAD.getPressed(0);
    auto light = [&](uint8_t on) {
        for (int32_t i = 0; i < 2 * CARD_ROW_USED; i++)
            if (st.marked[i]) s->sprites[i].highlight = on;
    };
    switch (st.state) {
        case 1:
            if (!panelsReady(b, s)) return -1;
            st.state = 2;
            light(1);
            return -1;
        case 2:
            if ((pressed & BUTTON_CONFIRM) && st.vars[4]) {
                SOUND.playSound(MENU_SOUND_CONFIRM);
                light(0);
                return 1;
            }
            if (pressed & BUTTON_CANCEL) cancelQuestion(b, s);
            return -1;
        case 3: {
            int32_t r = closedAfterCancel(b, s);
            // The lights stay on while the panels close and go out together with the final 0.
            if (r == 0) light(0);
            return r;
        }
        default:
            return -1;
    }
}
