// The round steps: playing a card into the chain, the deal, the attacks, a
// row discarded, a card set's bonus, the swap of totals, the round's
// clean-up, the side totals, and cards put on, copied to or swept off the
// table. Each is a start and a per-frame half that reports 1 when done.
#include "cardgame/card_battle.h"

#include <utility>

#include "engine/card_drawer.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/system.h"
#include "steps_common.h"

namespace {

enum : int32_t { SOUND_FOUND = 0x9C0002 };
// Positions are in 1/256 of a pixel, hence the PX factor. PLAYING and SET_SPRITE are sprite
// numbers above the table rows and the chain, whose sprites begin at 12.
enum {
    PX = 256,
    PLAYING = 15,
    SET_SPRITE = 17,
    ENTER_X = 229 * PX,
    MID_X = 131 * PX,
    MID_Y = 97 * PX,
    OFF_SCREEN = 328 * PX,
};

bool pressed() { return (PAD.getPressed(0) & (BUTTON_CONFIRM | BUTTON_CANCEL)) != 0; }
// State 1 is a sprite at rest. The steps start a move, blink or scaling and then wait for this
// before going on.
bool idle(const CardScreen* s, int32_t i) { return s->sprites[i].state == 1; }
int32_t elapsed() { return CARDGAME_elapsed(); }
// The rows share one sprite array, side 1 following directly after side 0. The marked array uses
// the same numbering.
int32_t spriteOf(int32_t side, int32_t p) { return side ? CARD_ROW_USED + p : p; }

// Leaves choice, marked and eligible alone. The sweep and the played card depend on that, since
// their marks are set before the step starts.
void reset(CardStep& st, int32_t state) {
    st.state = (uint8_t)state;
    st.nextState = 0;
    st.time = 0;
    for (int32_t& v : st.vars) v = 0;
}

// A sprite that appears at (x, y) from zero width and grows to full size.
void growIn(CardScreen* s, int32_t i, int32_t slot, int32_t x, int32_t y, int32_t frames) {
    s->addSprite(s, i, x, y);
    s->setSpriteCard(s, i, slot);
    s->sprites[i].scaleX = 0;
    s->scaleSprite(s, i, frames, FULL, FULL);
}

// Only the width goes to zero, and the sprite is not removed.
void shrinkAway(CardScreen* s, int32_t i, int32_t frames) { s->scaleSprite(s, i, frames, 0, FULL); }

// Values come as AP then HP for side 0, then the same for side 1. Only the panels change, which
// lets callers show in-between figures while the piles still hold the old totals.
void showTotals(CardBattle* b, CardScreen* s, int32_t ap0, int32_t hp0, int32_t ap1, int32_t hp1) {
    s->setPanelValue(s, 0, CARD_PANEL_AP, ap0);
    s->setPanelValue(s, 0, CARD_PANEL_HP, hp0);
    s->setPanelValue(s, 1, CARD_PANEL_AP, ap1);
    s->setPanelValue(s, 1, CARD_PANEL_HP, hp1);
    (void)b;
}

void showPileTotals(CardBattle* b, CardScreen* s) {
    const CardPile& p0 = b->sides[0].pile;
    const CardPile& p1 = b->sides[1].pile;
    showTotals(b, s, p0.apTotal, p0.hpTotal, p1.apTotal, p1.hpTotal);
}

int32_t cap(int32_t v) { return v > VALUE_MAX ? VALUE_MAX : v; }

// Reads plays[playCount], one past the counted plays: the card being played is already written
// there but not yet counted. The index is held inside the array at both ends.
const CardPlay& currentPlay(const CardBattle* b) {
    int32_t n = b->record.playCount;
    return b->record.plays[n < 0 ? 0 : n < CARD_CHAIN_PLAYS ? n : CARD_CHAIN_PLAYS - 1];
}

void openDealState(CardBattle* b, CardScreen* s, int32_t state);

}  // namespace

// Moves in a straight line from from to to, with whole-number division. From 100 to 130 over 20,
// time 10 gives 115; time 25 would give 137 and is held at 130. A duration of 0 returns the goal
// before it could divide by zero.
int32_t CARDGAME_interpolate(int32_t to, int32_t from, int32_t duration, int32_t time) {
    if (time == duration || to == from || duration == 0) return to;
    int32_t v = from + time * (to - from) / duration;
    if (to < from ? v < to : v > to) v = to;
    return v;
}

// ---- Playing a card ------------------------------------------------------

void CARDGAME_startPlayCard(CardBattle* b, CardScreen* s, int32_t side) {
    CardStep& st = b->effectStep;
    const CardPlay& play = currentPlay(b);
    int32_t n = b->record.playCount < 0 ? 0 : b->record.playCount % CARD_CHAIN_PLAYS;
    reset(st, 0);
    if (s->panels[0].state != 0 && side == 1) {
        growIn(s, PLAYING, play.card, ENTER_X, MID_Y, 8);
        st.state = 2;
    } else if (s->panels[0].state != 0) {
        s->startMove(s, PLAYING, 10, CARDGAME_recordCardPositions[n][0], CARDGAME_recordCardPositions[n][1]);
        st.state = 5;
    } else {
        s->resetPanels(s);
        st.choice = 0;
        growIn(s, PLAYING, play.card, ENTER_X, MID_Y, 8);
        s->openPanels(s);
        b->anim.dimAll = 1;
        // Only side 0 clears the marks here. Marks already set for side 1 stay, and those cards
        // blink in state 5.
        if (side == 0)
            for (int i = 0; i < 15; i++) st.marked[i] = 0;
        b->anim.next = CARD_ANIM_SHOW_SLOTS;
        st.state = 1;
    }
    s->clearPanelFlags(s);
    for (int i = 0; i < 15; i++) s->sprites[i].dimmed = 0;
}

// The chain place n is worked out afresh on each call, so playCount must not change until this
// returns 1. It picks the card's position, its gauge, its mark number and its final sprite.
int32_t CARDGAME_stepPlayCard(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    const CardRecord& r = b->record;
    int32_t n = r.playCount < 0 ? 0 : r.playCount % CARD_CHAIN_PLAYS;
    // Adds the elapsed time each time it is called, so a state may call it only once per frame.
    // The next helper clears the timer, giving each state its own count.
    auto after = [&](int32_t frames) {
        st.time += elapsed();
        return st.time > frames;
    };
    auto next = [&](int32_t state) {
        st.state = (uint8_t)state;
        st.time = 0;
    };
    switch (st.state) {
        case 1:
            if (s->panels[0].state == 2 && b->anim.current == CARD_ANIM_NONE) {
                s->startMove(s, PLAYING, 10, CARDGAME_recordCardPositions[n][0], CARDGAME_recordCardPositions[n][1]);
                next(5);
            }
            return 0;
        case 2:
            CARDGAME_clearCardInfo(b, s);
            // vars[0] carries the window opening's progress from one call to the next; reset()
            // started it at 0.
            st.vars[0] = CARDGAME_openStepWindows(b, s, 0, 0, st.time, st.vars[0]);
            if (after(20)) next(3);
            return 0;
        case 3:
            if (pressed()) next(4);
            return 0;
        case 4:
            s->startMove(s, PLAYING, 10, CARDGAME_recordCardPositions[n][0], CARDGAME_recordCardPositions[n][1]);
            for (int w : {4, 1, 2, 3}) s->closeWindow(s, w);
            next(5);
            return 0;
        case 5:
            // The move was given 10 frames, and 12 are let pass before the card and its marked
            // targets blink.
            if (after(12)) {
                s->startBlink(s, PLAYING);
                for (int i = 0; i < 12; i++)
                    if (st.marked[i]) s->startBlink(s, i);
                next(6);
            }
            return 0;
        case 6:
            if (after(21)) {
                shrinkAway(s, PLAYING, 5);
                // Each target remembers which chain play hit it by the play's number n.
                // runCardEffects clears the same number when that play has resolved.
                for (int i = 0; i < 12; i++)
                    if (st.marked[i]) s->sprites[i].marks[n] = 1;
                next(7);
            }
            return 0;
        case 7:
            if (after(7)) {
                s->sprites[PLAYING].order = (uint8_t)(n + 1);
                s->scaleSprite(s, PLAYING, 8, FULL, FULL);
                s->openGauge(s, n, r.turnSide);
                next(8);
            }
            return 0;
        case 8:
            if (after(11)) {
                CardSprite& from = s->sprites[PLAYING];
                CardSprite& to = s->sprites[12 + n];
                // The card passes from the working sprite to its chain place, 12 + n. It is copied
                // before PLAYING is removed, and PLAYING is then free for the next card.
                to = from;
                to.state = 1;
                s->removeSprite(s, PLAYING);
                for (int i = 0; i < 12; i++) s->sprites[i].highlight &= (uint8_t)~1;
                next(9);
            }
            return 0;
        case 9:
            return 1;
        default:
            return 0;
    }
}

// ---- The deal ------------------------------------------------------------

namespace {

// The cards go into the hands all at once; what follows is only their showing. hand[j] is filled
// from place 0 while handCount is added to, so the counts must be 0 beforehand, as
// CARDGAME_clearHands leaves them.
void dealHands(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    st.time = st.vars[0] = st.vars[3] = 0;
    // The deck counts from before the deal are kept, so that state 2 can count the panels down one
    // card at a time although the piles are already final.
    st.vars[1] = b->sides[0].pile.deckCount;
    st.vars[2] = b->sides[1].pile.deckCount;
    for (int32_t side = 0; side < 2; side++) {
        CardPile& p = b->sides[side].pile;
        for (int32_t j = 0; j < CARD_ROW_USED && p.deckTop < CARD_DECK_SIZE; j++) {
            p.hand[j] = p.deck[p.deckTop];
            p.handCount++;
            p.deckTop++;
            p.deckCount--;
            int32_t i = spriteOf(side, j);
            // Each card waits off screen to the right of its row at zero size, and is given full
            // size when its move begins in state 2.
            s->addSprite(s, i, rowX(side) + OFF_SCREEN, rowY(side));
            s->setSpriteCard(s, i, p.hand[j]);
            s->sprites[i].visible = 2;
            s->sprites[i].scaleX = s->sprites[i].scaleY = 0;
        }
    }
}

// Does what is needed once on entering a state, chiefly clearing the timers and the pair counter.
// CARDGAME_stepStart calls it through nextState; writing st.state directly skips it.
void openDealState(CardBattle* b, CardScreen* s, int32_t state) {
    CardStep& st = b->effectStep;
    switch (state) {
        case 1: s->openPanels(s); break;
        case 2: dealHands(b, s); break;
        case 3:
        case 4: st.time = st.vars[0] = st.vars[3] = 0; break;
        case 5:
            st.time = st.vars[0] = st.vars[3] = 0;
            s->closePanels(s);
            break;
        case 6:
            s->setPanelFlags(s, 4096);
            s->openMessage(s, 33, 0, 1, 1);
            // choice remembers which deck ran short: 1 for side 0, 2 for side 1. State 10 looks at
            // it to decide whether the prize message follows.
            st.choice = 1;
            break;
        case 7:
            SOUND.playSound(CARD_WIN_TUNE);
            s->setPanelFlags(s, 8192);
            s->openMessage(s, 34, 0, 1, 1);
            st.choice = 2;
            break;
        case 9:
            st.time = st.vars[0] = st.vars[3] = 0;
            s->closePanels(s);
            s->closeMessage(s);
            break;
        case 11: s->openMessage(s, b->prize, 0, 0, 3); break;
        default: break;
    }
    st.state = (uint8_t)state;
}

// Every `every` frames of vars[3], one pair of cards (vars[0]) is acted on.
bool nextPair(CardStep& st, int32_t every) {
    st.vars[3] += elapsed();
    st.time += elapsed();
    if (st.vars[3] < every) return false;
    // The rest is carried over instead of being cleared, which keeps the pace even. With a spacing
    // of 7 and 2 frames per call, the counter reaches 8 and goes on from 1.
    st.vars[3] -= every;
    return true;
}

}  // namespace

// Only asks for state 1 through nextState. The panels open on the first CARDGAME_stepStart call,
// which then goes on to check the decks and deal.
void CARDGAME_clearHands(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    reset(st, 0);
    for (int32_t side = 0; side < 2; side++) {
        b->sides[side].pile.handCount = 0;
        s->setPanelValue(s, side, CARD_PANEL_HAND, 0);
        s->setPanelValue(s, side, CARD_PANEL_DECK, b->sides[side].pile.deckCount);
    }
    st.choice = 0;
    st.nextState = 1;
}

int32_t CARDGAME_stepStart(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    // A state change asked for in one call takes effect at the start of the next, so the entry
    // work runs exactly once per change.
    if (st.nextState) {
        int32_t state = st.nextState;
        st.nextState = 0;
        openDealState(b, s, state);
    }
    // Read after the entry work, because that may set vars[0] back to 0.
    const int32_t pair = st.vars[0];
    switch (st.state) {
        case 1:
            if (s->panels[0].state != 2) return 0;
            // A deck of 5 cards or fewer cannot be dealt from. Side 0 is tested first, so if both
            // are short the message for side 0 is shown.
            if (b->sides[0].pile.deckCount <= 5) st.nextState = 6;
            else st.nextState = b->sides[1].pile.deckCount > 5 ? 2 : 7;
            return 0;
        case 2:
            // nextPair must stand first in the condition: it also advances st.time, which has to
            // go on running after the last pair so that the state can end.
            if (nextPair(st, 7) && pair < CARD_ROW_USED) {
                for (int32_t side = 0; side < 2; side++)
                    if (pair < b->sides[side].pile.handCount) {
                        int32_t i = spriteOf(side, pair);
                        s->startMove(s, i, 20, rowX(side) + pair * CARD_STEP, rowY(side));
                        s->setSpriteScale(s, i, FULL, FULL);
                    }
                st.vars[1]--;
                st.vars[2]--;
                for (int32_t side = 0; side < 2; side++) {
                    s->setPanelValue(s, side, CARD_PANEL_HAND, pair + 1);
                    s->setPanelValue(s, side, CARD_PANEL_DECK, st.vars[1 + side]);
                }
                st.vars[0]++;
            }
            if (st.time > 60) st.nextState = 3;
            return 0;
        case 3:
            if (nextPair(st, 7) && pair < CARD_ROW_USED) {
                for (int32_t side = 0; side < 2; side++)
                    if (pair < b->sides[side].pile.handCount) s->startFlip(s, spriteOf(side, pair));
                st.vars[0]++;
            }
            if (st.time > 65) st.nextState = 4;
            return 0;
        case 4:
            if (nextPair(st, 7) && pair < CARD_ROW_USED) {
                for (int32_t side = 0; side < 2; side++)
                    if (pair < b->sides[side].pile.handCount &&
                        CARDGAME_addColorCount(b, s, side, b->sides[side].pile.hand[pair]))
                        s->startBlink(s, spriteOf(side, pair));
                st.vars[0]++;
            }
            if (st.time > 80) st.nextState = 5;
            return 0;
        case 5:
            if (nextPair(st, 3) && pair < CARD_ROW_USED) {
                for (int32_t side = 0; side < 2; side++)
                    if (pair < b->sides[side].pile.handCount) shrinkAway(s, spriteOf(side, pair), 5);
                st.vars[0]++;
            }
            // Sets the state directly, as state 10 needs no entry work. The cards are by now
            // shrunk away and the panels told to close.
            if (st.time > 40) st.state = 10;
            return 0;
        case 6:
        case 7:
            if (s->message.state == 2) st.nextState = 8;
            return 0;
        case 8:
            if (pressed()) st.nextState = 9;
            return 0;
        case 9:
            if (s->message.state == 0 && s->panels[0].state == 0) st.nextState = 10;
            return 0;
        case 10:
            // Anything but 2 ends the deal here. With 2, side 1's deck ran short, and the prize
            // message is shown and confirmed first.
            if (st.choice != 2) return 1;
            st.nextState = 11;
            return 0;
        case 11:
            if (s->message.state == 2) st.state = 12;
            return 0;
        case 12:
            return pressed() ? 1 : 0;
        default:
            return 0;
    }
}

// ---- Attacks ---------------------------------------------------------------

void CARDGAME_startAttack(CardBattle* b, CardScreen*, int32_t attacker) {
    CardStep& st = b->effectStep;
    CardPile& a = b->sides[attacker & 1].pile;
    CardPile& d = b->sides[(attacker & 1) ^ 1].pile;
    reset(st, 1);
    st.vars[1] = a.apTotal;
    st.vars[2] = d.hpTotal * 256;
    int32_t hp = d.hpTotal - a.apTotal;
    d.hpTotal = (int16_t)(hp < 0 ? 0 : hp);
    int32_t n = rowCount(b, attacker & 1);
    // The fall is spread over the frames from 16 to n * 28. Three cards with 40 AP against 100 HP
    // leave 60: 40 * 256 = 10240 over 68 frames is 150 a frame. The small remainder is made up at
    // the end of the count.
    st.vars[3] = n ? (st.vars[2] - d.hpTotal * 256) / (n * 28 - 16) : 1;
    if (st.vars[3] < 1) st.vars[3] = 1;
}

// Time goes up by one per call here, not by the elapsed frames. Reaching state 2 returns 0, and
// the following call reports the end.
int32_t CARDGAME_stepAttack(CardBattle* b, CardScreen* s, int32_t attacker) {
    CardStep& st = b->effectStep;
    const int32_t side = attacker & 1, defender = side ^ 1;
    const int32_t n = rowCount(b, side);
    if (st.state != 1) return st.state == 2 ? 1 : 0;
    // One card takes off every 27 frames: at 0, 27, 54 and so on until the whole row has gone.
    if (st.time % 27 == 0 && st.vars[0] < n) {
        // Aims at the middle of the defending row. One card gives rowX itself, and each further
        // card adds half a place: three give rowX + 10496, which is 41 pixels to the right.
        int32_t x = rowCount(b, defender) * 5248 + rowX(defender) - 5248;
        int32_t y = !SHIFT_PAL_SCREEN ? 97 * PX : side == 1 ? 109 * PX : 85 * PX;
        int32_t i = spriteOf(side, st.vars[0]);
        s->startFly(s, i, 6, x, y);
        s->sprites[i].moving = 1;
        st.vars[0]++;
    }
    if (st.time >= 16) {
        int32_t ap = st.vars[1];
        // The shown AP falls by a whole number each frame, at least 1. With three cards, 40 AP
        // falls by 1 and 400 AP by 3, since 400 / 169 is 2. The + 1 in the divisor keeps an empty
        // row from dividing by zero.
        int32_t shown = ap - st.time * (ap / (n * 56 + 1) + 1);
        if (shown < 0 || st.time >= n * 28) shown = 0;
        s->setPanelValue(s, side, CARD_PANEL_AP, shown);
        const int32_t goal = b->sides[defender].pile.hpTotal * 256;
        st.vars[2] -= st.vars[3];
        // The goal is the HP already stored in the pile. The shown value never passes it, and is
        // set to it exactly when the count runs out.
        if (st.vars[2] < goal || st.time >= n * 28) st.vars[2] = goal;
        s->setPanelValue(s, defender, CARD_PANEL_HP, st.vars[2] / 256);
    }
    if (s->spriteFlags & 2)
        for (int32_t p = 0; p < rowCount(b, defender); p++) s->startJitter(s, spriteOf(defender, p));
    st.time++;
    if (st.time > n * 28 + 25) st.state = 2;
    return 0;
}

// ---- A whole row discarded -------------------------------------------------

void CARDGAME_startDiscardAllSlots(CardBattle* b, CardScreen*, int32_t row) {
    CardStep& st = b->effectStep;
    reset(st, 1);
    // Works from the last place down to 0. An empty row starts at -1 and finishes without
    // discarding anything.
    st.vars[0] = rowCount(b, row) - 1;
}

int32_t CARDGAME_stepDiscardAllSlots(CardBattle* b, CardScreen* s, int32_t row) {
    CardStep& st = b->effectStep;
    if (st.state == 2) return 1;
    // Each card's discard takes as many calls as it needs. Only when it reports done is the timer
    // cleared for the next one.
    if (st.vars[0] >= 0 && CARDGAME_stepDiscardSlotCard(b, s, row & 1, st.vars[0])) {
        st.time = 0;
        st.vars[0]--;
    }
    if (st.vars[0] < 0) {
        // The row's count stays as it was through all the discards and is cleared in one go here.
        b->players[row & 1].slotCount = 0;
        st.state = 2;
    }
    return 0;
}

// ---- A card set's bonus ----------------------------------------------------

void CARDGAME_showSlotTotal(CardBattle* b, CardScreen* s, int32_t side) {
    CardStep& st = b->effectStep;
    const CardPlayer& row = b->players[side & 1];
    int32_t ap = 0, hp = 0, inSet = 0;
    for (int32_t i = 0; i < rowCount(b, side); i++) {
        if (!st.eligible[i]) continue;
        ap = cap(ap + row.slots[i].ap);
        hp = cap(hp + row.slots[i].hp);
        inSet++;
        s->sprites[spriteOf(side, i)].highlight |= 4;
        st.vars[3] = spriteOf(side, i);
    }
    // Four or more cards earn 20 extra on both values. Four cards of 10 AP give 40 + 20 = 60, held
    // at VALUE_MAX.
    if (inSet > 3) {
        ap = cap(ap + 20);
        hp = cap(hp + 20);
    }
    st.vars[1] = ap;
    st.vars[2] = hp;
    int32_t shown = CARD_SLOT_COIN_A;
    // Looks for a slot holding the combo card to draw on the sprite. vars[4] is one-based, hence
    // the + 1. If no slot holds it, the coin slot's picture is used with window text 315.
    for (int32_t slot = CARD_SLOT_OTHER; slot < b->cardCount && slot < CARD_ID_TABLE; slot++)
        if (b->cards[slot] + 1 == st.vars[4]) {
            shown = slot;
            break;
        }
    if (shown == CARD_SLOT_COIN_A) st.vars[4] = 315;
    growIn(s, SET_SPRITE, shown, MID_X, MID_Y, 1);
    // Undoes the growth that growIn started and marks the sprite as at rest, so that it stays
    // unseen at zero width until state 2 scales it up.
    s->sprites[SET_SPRITE].scaleX = 0;
    s->sprites[SET_SPRITE].state = 1;
    s->sprites[SET_SPRITE].color = 4;
    s->sprites[SET_SPRITE].ap = (uint8_t)ap;
    s->sprites[SET_SPRITE].hp = (uint8_t)hp;
    st.time = 0;
    st.state = 1;
}

// Shows the set's members, then the combo card with its window, and only then adds the bonus to
// the pile. The steps wait on sprites and windows, so the whole length varies.
int32_t CARDGAME_stepSlotTotal(CardBattle* b, CardScreen* s, int32_t side) {
    CardStep& st = b->effectStep;
    CardPile& p = b->sides[side & 1].pile;
    switch (st.state) {
        case 1:
            st.time += elapsed();
            if (st.time > 21) {
                for (int32_t i = 0; i < rowCount(b, side); i++)
                    if (st.eligible[i]) s->startBlink(s, spriteOf(side, i));
                st.state = 2;
            }
            return 0;
        case 2:
            // vars[3] is the last member's sprite. All members began blinking together, so waiting
            // for one is enough.
            if (!idle(s, st.vars[3])) return 0;
            s->scaleSprite(s, SET_SPRITE, 10, FULL, FULL);
            for (int32_t i = 0; i < rowCount(b, side); i++) s->sprites[spriteOf(side, i)].highlight &= (uint8_t)~4;
            st.state = 3;
            return 0;
        case 3:
            if (!idle(s, SET_SPRITE)) return 0;
            s->openWindow(s, 2, 1, st.vars[4], 130, (SHIFT_PAL_SCREEN ? (side ? 17 : 203) : (side ? 29 : 191)));
            st.state = 4;
            return 0;
        case 4:
            if (s->windows[2].state == 2) {
                // The window closes after 90 frames or at a button press, whichever comes first.
                st.time = 90;
                st.state = 5;
            }
            return 0;
        case 5:
            st.time -= elapsed();
            if (st.time <= 0 || pressed()) {
                s->closeWindow(s, 2);
                st.state = 6;
            }
            return 0;
        case 6:
            if (s->windows[2].state != 0) return 0;
            s->startBlink(s, SET_SPRITE);
            st.state = 7;
            return 0;
        case 7:
            if (!idle(s, SET_SPRITE)) return 0;
            st.time = 0;
            st.state = 8;
            return 0;
        case 8:
            // The pile's total is the starting point of the count, so it must stay unchanged until
            // the count ends; adding the bonus earlier would count it twice on the panel.
            s->setPanelValue(s, side, CARD_PANEL_AP, CARDGAME_interpolate(p.apTotal + st.vars[1], p.apTotal, 20, st.time));
            s->setPanelValue(s, side, CARD_PANEL_HP, CARDGAME_interpolate(p.hpTotal + st.vars[2], p.hpTotal, 20, st.time));
            // True at time 20, when the panels already show the full sum. The bonus is then
            // written once and the state changes, so it cannot be added again.
            if (st.time > 19) {
                p.apTotal = (int16_t)(p.apTotal + st.vars[1]);
                p.hpTotal = (int16_t)(p.hpTotal + st.vars[2]);
                showPileTotals(b, s);
                shrinkAway(s, SET_SPRITE, 10);
                st.state = 9;
            }
            st.time++;
            return 0;
        case 9:
            if (idle(s, SET_SPRITE)) st.state = 10;
            return 0;
        case 10:
            return 1;
        default:
            return 0;
    }
}

// ---- The swap of totals ----------------------------------------------------

void CARDGAME_startSwap(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    reset(st, 1);
    // keptCard is a slot number plus one, with 0 meaning no card, so it must be nonzero here.
    growIn(s, SET_SPRITE, b->keptCard - 1, MID_X, MID_Y, 10);
}

int32_t CARDGAME_stepSwap(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    CardPile& p0 = b->sides[0].pile;
    CardPile& p1 = b->sides[1].pile;
    switch (st.state) {
        case 1:
            if (!idle(s, SET_SPRITE)) return 0;
            s->startBlink(s, SET_SPRITE);
            st.state = 2;
            return 0;
        case 2:
            if (!idle(s, SET_SPRITE)) return 0;
            st.time = 0;
            st.state = 3;
            return 0;
        case 3:
            // Each side counts towards the other's total. Both piles keep their old values until
            // time 15, so the two counts share the same fixed end points.
            showTotals(b, s, CARDGAME_interpolate(p1.apTotal, p0.apTotal, 15, st.time),
                       CARDGAME_interpolate(p1.hpTotal, p0.hpTotal, 15, st.time),
                       CARDGAME_interpolate(p0.apTotal, p1.apTotal, 15, st.time),
                       CARDGAME_interpolate(p0.hpTotal, p1.hpTotal, 15, st.time));
            if (st.time > 14) {
                std::swap(p0.apTotal, p1.apTotal);
                std::swap(p0.hpTotal, p1.hpTotal);
                showPileTotals(b, s);
                shrinkAway(s, SET_SPRITE, 10);
                st.state = 4;
            }
            st.time++;
            return 0;
        case 4:
            if (!idle(s, SET_SPRITE)) return 0;
            s->openMessage(s, 45, 0, 0, 1);
            st.state = 5;
            return 0;
        case 5:
            if (s->message.state == 2) st.state = 6;
            return 0;
        case 6:
            if (!pressed()) return 0;
            s->closeMessage(s);
            st.state = 7;
            return 0;
        case 7:
            if (s->message.state == 0) st.state = 8;
            return 0;
        case 8:
            return 1;
        default:
            return 0;
    }
}

// ---- The round's clean-up ----------------------------------------------------

void CARDGAME_startRoundEnd(CardBattle* b, CardScreen*) { reset(b->effectStep, 1); }

// Clears one row and then shows both hands going back into the decks. vars has two uses: in state
// 1, vars[0] is the next place to discard; from state 2 on, vars[0] to vars[3] are the hand and
// deck figures shown for both sides.
int32_t CARDGAME_stepRoundEnd(CardBattle* b, CardScreen* s, int32_t row) {
    CardStep& st = b->effectStep;
    const int32_t side = row & 1;
    switch (st.state) {
        case 1:
            st.vars[4] += elapsed();
            if (st.vars[4] >= 3) {
                st.vars[4] = 0;
                if (st.vars[0] < rowCount(b, side)) {
                    shrinkAway(s, spriteOf(side, st.vars[0]), 4);
                    CARDGAME_discardSlotCard(b, s, side, st.vars[0]);
                    st.vars[0]++;
                }
            }
            // The state ends by time, not by the number of cards, so an empty row takes as long as
            // a full one. The places are read through rowCount, so the count is cleared only
            // afterwards.
            st.time += elapsed();
            if (st.time > 60) {
                b->players[side].slotCount = 0;
                st.state = 2;
                st.vars[4] = 0;
                st.vars[0] = b->sides[0].pile.handCount;
                st.vars[1] = b->sides[0].pile.deckCount;
                st.vars[2] = b->sides[1].pile.handCount;
                st.vars[3] = b->sides[1].pile.deckCount;
            }
            return 0;
        case 2: {
            st.vars[4] += elapsed();
            if (st.vars[4] < 3) return 0;
            st.vars[4] = 0;
            bool counted = false;
            // Only the shown figures change; the piles are left alone. A hand of 4 and a deck of
            // 20 end as 0 and 24. The longer hand decides the length, and the first pass with
            // nothing to move opens window 5.
            if (st.vars[0] >= 1) {
                st.vars[0]--;
                st.vars[1]++;
                counted = true;
            }
            if (st.vars[2] > 0) {
                st.vars[2]--;
                st.vars[3]++;
                counted = true;
            }
            for (int32_t k = 0; k < 2; k++) {
                s->setPanelValue(s, k, CARD_PANEL_HAND, st.vars[2 * k]);
                s->setPanelValue(s, k, CARD_PANEL_DECK, st.vars[2 * k + 1]);
            }
            if (counted) {
                SOUND.playSound(MENU_SOUND_TICK);
            } else {
                // There is no state 3; 4 is the wait for a button.
                st.state = 4;
                s->openWindow(s, 5, 5, 20, 0, 110);
            }
            return 0;
        }
        case 4:
            if (!pressed()) return 0;
            s->closeWindow(s, 5);
            st.state = 5;
            return 0;
        case 5:
            if (s->windows[5].state != 0) return 0;
            s->closePanels(s);
            st.state = 6;
            return 0;
        case 6:
            if (s->panels[0].state == 0) st.state = 7;
            return 0;
        case 7:
            return 1;
        default:
            return 0;
    }
}

// ---- The side totals ---------------------------------------------------------

void CARDGAME_startTotals(CardBattle* b, CardScreen*) { reset(b->effectStep, 1); }

// Brings the pile totals in line with the cards now on the table. The sums are held in vars in the
// order AP and HP of side 0, then of side 1.
int32_t CARDGAME_stepTotals(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    CardPile& p0 = b->sides[0].pile;
    CardPile& p1 = b->sides[1].pile;
    switch (st.state) {
        case 1: {
            int32_t sums[4] = {0, 0, 0, 0};
            for (int32_t side = 0; side < 2; side++)
                for (int32_t i = 0; i < rowCount(b, side); i++) {
                    sums[side * 2] += b->players[side].slots[i].ap;
                    sums[side * 2 + 1] += b->players[side].slots[i].hp;
                }
            // Narrowed to 16 bits like the pile totals, so the comparison below is between equal
            // kinds of value.
            for (int k = 0; k < 4; k++) st.vars[k] = (int16_t)sums[k];
            // If nothing changed, the step ends on its first call with no sound and no count.
            if (st.vars[0] == p0.apTotal && st.vars[1] == p0.hpTotal && st.vars[2] == p1.apTotal &&
                st.vars[3] == p1.hpTotal) {
                st.state = 4;
                return 1;
            }
            st.time = 0;
            st.state = 2;
            return 0;
        }
        case 2:
            SOUND.playSound(MENU_SOUND_TICK);
            showTotals(b, s, CARDGAME_interpolate(st.vars[0], p0.apTotal, 15, st.time),
                       CARDGAME_interpolate(st.vars[1], p0.hpTotal, 15, st.time),
                       CARDGAME_interpolate(st.vars[2], p1.apTotal, 15, st.time),
                       CARDGAME_interpolate(st.vars[3], p1.hpTotal, 15, st.time));
            // As in the other counts, the old totals serve as the starting point until time 15 and
            // are replaced only then.
            if (st.time > 14) {
                p0.apTotal = (int16_t)st.vars[0];
                p0.hpTotal = (int16_t)st.vars[1];
                p1.apTotal = (int16_t)st.vars[2];
                p1.hpTotal = (int16_t)st.vars[3];
                showPileTotals(b, s);
                st.state = 3;
            }
            st.time++;
            return 0;
        case 3:
            st.state = 4;
            return 0;
        default:
            return 1;
    }
}

// ---- Sweeping marked table cards -------------------------------------------

void CARDGAME_startSlotSweep(CardBattle* b, CardScreen*) { reset(b->effectStep, 1); }

// Goes through both rows in sprite order and takes off each marked card, one after the other. A
// nonzero which returns the card, zero discards it. With no marks left it reports 1 straight away.
int32_t CARDGAME_stepSlotSweep(CardBattle* b, CardScreen* s, int32_t which) {
    CardStep& st = b->effectStep;
    if (st.state == 1) {
        int32_t i = st.vars[0];
        while (i < 2 * CARD_ROW_USED && !st.marked[i]) i++;
        if (i >= 2 * CARD_ROW_USED) {
            st.state = 3;
            return 1;
        }
        st.state = 2;
        st.time = 0;
        // vars[0] holds the place reached, and vars[1] and vars[2] the row and the place in it.
        // Sprite CARD_ROW_USED + 2 gives row 1, place 2.
        st.vars[0] = i;
        st.vars[1] = i >= CARD_ROW_USED;
        st.vars[2] = i % CARD_ROW_USED;
    }
    if (st.state == 2) {
        int32_t done = which ? CARDGAME_stepReturnSlotCard(b, s, st.vars[1], st.vars[2])
                             : CARDGAME_stepDiscardSlotCard(b, s, st.vars[1], st.vars[2]);
        if (done) {
            // The marks are not cleared, so moving on by one is what keeps the same card from
            // being taken twice.
            st.vars[0]++;
            st.state = 1;
        }
        return 0;
    }
    return st.state == 3;
}

// ---- Cards put on the table by effects -------------------------------------

void CARDGAME_markRecordHits(CardBattle* b, CardScreen* s, int32_t side, int32_t sprite) {
    CardSprite& c = s->sprites[sprite];
    const int32_t rowSide = sprite >= CARD_ROW_USED ? 1 : 0;
    // Leaves out the last play, which is the one being resolved: with a playCount of 3, plays 0
    // and 1 are tested.
    for (int32_t i = 0; i + 1 < b->record.playCount && i < CARD_CHAIN_PLAYS; i++) {
        const CardPlay& play = b->record.plays[i];
        // The kinds below count colours from 1 while the sprite counts from 0. Kinds 4, 5 and 7
        // hit all colours but one; kinds 6 and 8 hit a single colour.
        int32_t colour = c.color + 1;
        bool hit = false;
        switch (play.targetKind) {
            case 1: hit = rowSide == play.side; break;
            case 2: hit = rowSide != play.side; break;
            case 3: hit = true; break;
            case 4: hit = colour != 1; break;
            case 5: hit = colour != 2; break;
            case 6: hit = colour == 3; break;
            case 7: hit = colour != 4; break;
            case 8: hit = colour == 6; break;
            default: break;
        }
        if (hit) c.marks[i] = 1;
    }
    (void)side;
}

namespace {

// The slot must be filled in before this is called, as the sprite's AP and HP are copied from it.
// It leaves state 1, from which CARDGAME_moveSlotCard takes the card to its place.
void placeNewCard(CardBattle* b, CardScreen* s, int32_t side, int32_t p, int32_t slot) {
    const int32_t i = spriteOf(side, p);
    growIn(s, i, slot, ENTER_X, MID_Y, 20);
    s->sprites[i].ap = (uint8_t)b->players[side].slots[p].ap;
    s->sprites[i].hp = (uint8_t)b->players[side].slots[p].hp;
    CARDGAME_markRecordHits(b, s, side, i);
    b->effectStep.state = 1;
    b->effectStep.time = 0;
}

}  // namespace

void CARDGAME_putSlotCard(CardBattle* b, CardScreen* s, int32_t side, int32_t slot) {
    side &= 1;
    const int32_t p = rowCount(b, side);
    if (p >= CARD_ROW_USED) {
        // The scripts test for a free place first; a full row takes no card.
        b->effectStep.state = 4;
        return;
    }
    // The card goes to the first free place, p. CARDGAME_moveSlotCard finds that place again
    // through rowCount and counts the card only on arrival.
    CARDGAME_setSlot(b, side, slot, p);
    b->players[side].slots[p].side = 2;
    placeNewCard(b, s, side, p, slot);
}

// Moves the card chosen by the resolving play from the hand to the table. If the card is not in
// the hand, or the row is full, nothing changes and state 4 makes CARDGAME_moveSlotCard report the
// end at once.
void CARDGAME_takeHandCard(CardBattle* b, CardScreen* s, int32_t side) {
    side &= 1;
    CardPile& pile = b->sides[side].pile;
    const int32_t n = b->record.playCount;
    const int32_t target = n >= 1 && n <= CARD_CHAIN_PLAYS ? b->record.plays[n - 1].target : -1;
    const int32_t p = rowCount(b, side);
    int32_t at = -1;
    for (int32_t i = 0; i < pile.handCount && i < CARD_HAND_MAX && at < 0; i++)
        if ((pile.hand[i] & 0xFF) == target) at = i;
    if (at < 0 || p >= CARD_ROW_USED) {
        b->effectStep.state = 4;
        return;
    }
    const int32_t slot = pile.hand[at];
    b->addCard(b, side, slot);
    // Closes the gap so that the hand stays without holes. The card's slot was read before this,
    // since its entry is overwritten.
    for (int32_t i = at; i + 1 < pile.handCount; i++) pile.hand[i] = pile.hand[i + 1];
    pile.handCount--;
    // Puts the count back to its value before addCard. CARDGAME_moveSlotCard raises it when the
    // card arrives; without this the card would be counted twice and sent to the wrong place.
    b->players[side].slotCount = (uint8_t)p;
    for (int32_t pass = 0; pass < 5; pass++)
        CARDGAME_setCountingCardValues(b, &b->players[side].slots[p], side, pass);
    placeNewCard(b, s, side, p, slot);
    s->setPanelValue(s, side, CARD_PANEL_HAND, pile.handCount);
}

// Copies the first marked table card to the first free place of the given row. With no mark or a
// full row, state 5 makes CARDGAME_flipSlotCard report the end at once.
void CARDGAME_copySlotCard(CardBattle* b, CardScreen* s, int32_t side) {
    side &= 1;
    CardStep& st = b->effectStep;
    const int32_t p = rowCount(b, side);
    int32_t from = -1;
    for (int32_t i = 0; i < 2 * CARD_ROW_USED && from < 0; i++)
        if (st.marked[i]) from = i;
    if (from < 0 || p >= CARD_ROW_USED) {
        st.state = 5;
        return;
    }
    b->players[side].slots[p] = b->players[from / CARD_ROW_USED].slots[from % CARD_ROW_USED];
    const int32_t i = spriteOf(side, p);
    const CardSprite& src = s->sprites[from];
    CardSprite& c = s->sprites[i];
    // The sprite is cleared first, so no marks or movement of an earlier card remain, and then
    // takes its position from the source, so that the copy appears where the source stands.
    c = CardSprite{};
    c.x = c.targetX = c.startX = src.x;
    c.y = c.targetY = c.startY = src.y;
    c.scaleX = c.startScaleX = c.targetScaleX = src.scaleX;
    c.scaleY = c.startScaleY = c.targetScaleY = src.scaleY;
    c.visible = 1;
    c.state = 1;
    s->setSpriteCard(s, i, src.index);
    c.ap = src.ap;
    c.hp = src.hp;
    // Plays of kind 0 have no rule in CARDGAME_markRecordHits, so the copy takes over the source's
    // marks for them. The other kinds are worked out afresh, as the copy may lie in the other row.
    for (int32_t k = 0; k < CARD_CHAIN_PLAYS; k++)
        if (b->record.plays[k].targetKind == 0) c.marks[k] = src.marks[k];
    CARDGAME_markRecordHits(b, s, side, i);
    // The copy stays at zero width while the source narrows over 5 frames. The delay of 7 in
    // st.time lets that finish before CARDGAME_flipSlotCard widens the copy.
    c.scaleX = 0;
    shrinkAway(s, from, 5);
    st.time = 7;
    st.vars[4] = 0;
    st.state = 1;
}

// Blinks the new card, moves it to its place and counts it. p is taken from the row count on each
// call, so nothing else may add to the row meanwhile. The sprite number is held at the last place
// if the row is full.
int32_t CARDGAME_moveSlotCard(CardBattle* b, CardScreen* s, int32_t side) {
    CardStep& st = b->effectStep;
    side &= 1;
    const int32_t p = rowCount(b, side), i = spriteOf(side, p < CARD_ROW_USED ? p : CARD_ROW_USED - 1);
    switch (st.state) {
        case 1:
            if (!idle(s, i)) return 0;
            s->startBlink(s, i);
            st.state = 2;
            return 0;
        case 2:
            if (!idle(s, i)) return 0;
            s->startMove(s, i, 20, rowX(side) + p * CARD_STEP, rowY(side));
            s->sprites[i].moving = 1;
            st.state = 3;
            return 0;
        case 3:
            if (!idle(s, i)) return 0;
            s->sprites[i].moving = 0;
            // The card counts as part of the row from here on. Raising the count earlier would
            // shift p, and this step would then wait on the wrong sprite.
            if (b->players[side].slotCount < CARD_ROW_USED) b->players[side].slotCount++;
            st.state = 4;
            return 1;
        default:
            return 1;
    }
}

// vars[4] tells the two halves apart: 0 while the copy waits and begins to widen, 1 once
// CARDGAME_moveSlotCard has taken over. States 4 and 5 both mean finished, covering an arrival and
// a copy that could not be made.
int32_t CARDGAME_flipSlotCard(CardBattle* b, CardScreen* s, int32_t side) {
    CardStep& st = b->effectStep;
    if (st.state >= 4) return 1;
    if (!st.vars[4]) {
        // The copy turns to full width first, then arrives as a placed card.
        st.time -= elapsed();
        if (st.time > 0) return 0;
        const int32_t p = rowCount(b, side & 1);
        // The widening takes 5 frames. State 1 of CARDGAME_moveSlotCard then waits for the sprite
        // to be at rest, so the blink does not begin too early.
        s->scaleSprite(s, spriteOf(side & 1, p < CARD_ROW_USED ? p : CARD_ROW_USED - 1), 5, FULL, FULL);
        st.vars[4] = 1;
        return 0;
    }
    return CARDGAME_moveSlotCard(b, s, side);
}
