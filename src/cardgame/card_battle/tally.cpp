// Three small steps the player watches: the tally that turns the opponent's
// table cards and counts both sides' totals up, the titled step message, and
// the first-player draw between two face-down coin cards.
#include "cardgame/card_battle.h"

#include "engine/pad.h"
#include "engine/random.h"
#include "engine/sound.h"
#include "steps_common.h"

namespace {

enum {
    COUNT_FRAMES = 60,
    HOLD_FRAMES = 90,
    REVEAL_FRAMES = 20,
    // Sprite positions are in 1/256 of a pixel, so this raises a coin card by 5 pixels.
    COIN_LIFT = 5 * 256,
};

bool confirmOrCancel() { return (PAD.getPressed(0) & (BUTTON_CONFIRM | BUTTON_CANCEL)) != 0; }

// Enters a state with a zeroed clock and counters. It covers vars[0] to vars[3], so a value needed
// in the new state must be stored after the call.
void clearVars(CardStep& st, int32_t state) {
    st.state = (uint8_t)state;
    st.time = 0;
    for (int i = 0; i < 4; i++) st.vars[i] = 0;
}

// k runs over side 0 AP, side 0 HP, side 1 AP, side 1 HP; showCounters and count use vars[k] in
// the same order.
int32_t total(const CardBattle* b, int32_t k) {
    const CardPile& p = b->sides[k / 2].pile;
    return k % 2 ? p.hpTotal : p.apTotal;
}

void showCounters(CardBattle* b, CardScreen* s) {
    for (int k = 0; k < 4; k++) s->setPanelValue(s, k / 2, k % 2 ? CARD_PANEL_HP : CARD_PANEL_AP, b->effectStep.vars[k]);
}

// One frame of counting up. The last call forces the exact totals: a goal of 150 moves by 150 / 60
// = 2 a frame, stands at 124 on the 62nd call and is then set to 150.
void count(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    bool counting = false;
    for (int k = 0; k < 4; k++) {
        int32_t goal = total(b, k), step = goal / COUNT_FRAMES;
        // A goal below 60 divides to 0, so the step is raised to 1 to keep the counter moving.
        st.vars[k] += step ? step : 1;
        // A counter that lands exactly on its goal still counts as moving for that frame; one that
        // would pass it is held there and adds no tick.
        if (st.vars[k] > goal) st.vars[k] = goal;
        else counting = true;
    }
    showCounters(b, s);
    if (st.time++ > COUNT_FRAMES) {
        st.state = 4;
        st.time = 0;
        // The counters end on their totals, and so do the panels: the last
        // counting step may have stopped short of them.
        for (int k = 0; k < 4; k++) st.vars[k] = total(b, k);
        showCounters(b, s);
        return;
    }
    if (counting) SOUND.playSound(MENU_SOUND_TICK);
}

int32_t coinX(int32_t i) { return CARDGAME_coinCardPositions[i & 1][0]; }
int32_t coinY(int32_t i) { return CARDGAME_coinCardPositions[i & 1][1]; }

void light(CardSprite& c, bool on) {
    if (on) c.highlight |= 1;
    else c.highlight &= (uint8_t)~1;
    c.moving = on ? 1 : 0;
}

// Starts the second card four frames after the first; width FULL opens them and 0 closes them. The
// exact comparisons need a time that rises by 1 a call, not by the elapsed count.
void growCoins(CardScreen* s, int32_t time, int32_t frames, int32_t width) {
    if (time == 0) s->scaleSprite(s, 0, frames, width, FULL);
    if (time == 4) s->scaleSprite(s, 1, frames, width, FULL);
}

}  // namespace

// Opens the panels and queues the face-down slots; state 1 of CARDGAME_stepTally waits for both.
void CARDGAME_startPanelsStep(CardBattle* b, CardScreen* s) {
    s->resetPanels(s);
    b->effectStep.choice = 0;
    b->effectStep.state = 1;
    s->openPanels(s);
    b->anim.dimAll = 1;
    b->anim.faceDown = 1;
    b->anim.next = CARD_ANIM_SHOW_SLOTS;
}

// Returns 1 when finished. State 1 waits for the table, 2 turns the opponent's cards one by one, 3
// counts the totals up, 4 holds them and 5 waits for everything to close.
int32_t CARDGAME_stepTally(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    const int32_t elapsed = CARDGAME_elapsed();
    switch (st.state) {
        case 1: {
            if (s->panels[0].state != 2 || animating(b)) return 0;
            int32_t mine = b->players[0].slotCount, theirs = b->players[1].slotCount;
            // With no cards on either side there is nothing to turn, so the count starts at once.
            if (mine == 0 && theirs == 0) {
                clearVars(st, 3);
                return 0;
            }
            clearVars(st, 2);
            // Length of the turning state: six units per card of the longer row plus 18, so 4
            // cards against 2 give 42.
            st.vars[1] = 6 * (mine > theirs ? mine : theirs) + 18;
            return 0;
        }
        case 2:
            if (st.vars[3] > 5) {
                // Sprites from 6 on are the opponent's. vars[0] runs on past the end of the row,
                // so both limits are needed.
                if (st.vars[0] < b->players[1].slotCount && st.vars[0] < CARD_ROW_USED) s->startFlip(s, 6 + st.vars[0]);
                st.vars[0]++;
                // Takes off six instead of zeroing, so that the excess of a sped-up frame counts
                // towards the next card.
                st.vars[3] -= 6;
            }
            if (st.vars[1] < st.time) {
                clearVars(st, 3);
                return 0;
            }
            st.time += elapsed;
            st.vars[3] += elapsed;
            return 0;
        case 3:
            count(b, s);
            return 0;
        case 4:
            // A press moves the clock to its limit, and the increment below then ends the hold on
            // the same frame.
            if (confirmOrCancel()) st.time = HOLD_FRAMES;
            if (++st.time > HOLD_FRAMES) {
                s->closePanels(s);
                st.state = 5;
                b->anim.next = CARD_ANIM_HIDE_SLOTS;
            }
            return 0;
        case 5:
            return s->panels[0].state == 0 && !animating(b) ? 1 : 0;
        default:
            return 0;
    }
}

// A row outside the table falls back to row 0. Column 1 is the message and column 0 the title in
// window 5.
void CARDGAME_startStepMessage(CardBattle* b, CardScreen* s, int32_t row) {
    if (row < 0 || row >= CARD_STEP_MESSAGES) row = 0;
    s->openMessage(s, CARDGAME_stepMessages[row][1], 0, 0, 1);
    s->openWindow(s, 5, 5, CARDGAME_stepMessages[row][0], 0, 66);
    b->effectStep.state = 1;
}

// Follows window 5 alone through open, confirmed and closed, and returns 1 on the call after the
// closed window is seen.
int32_t CARDGAME_stepMessage(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    switch (st.state) {
        case 1:
            if (s->windows[5].state == 2) st.state = 2;
            return 0;
        case 2:
            if (!confirmOrCancel()) return 0;
            st.state = 3;
            s->closeWindow(s, 5);
            s->closeMessage(s);
            return 0;
        case 3:
            if (s->windows[5].state == 0) st.state = 4;
            return 0;
        case 4:
            return 1;
        default:
            return 0;
    }
}

void CARDGAME_startFirstPick(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    int32_t r = RANDOM.next();
    clearVars(st, 1);
    // Stored after clearVars, which would wipe it. The random bit decides which of the two sprites
    // carries CARD_SLOT_COIN_B.
    st.vars[3] = r & 1;
    for (int i = 0; i < 2; i++) {
        s->addSprite(s, i, coinX(i), coinY(i));
        // vars[3] is the sprite that shows slot 88.
        s->setSpriteCard(s, i, i == st.vars[3] ? CARD_SLOT_COIN_B : CARD_SLOT_COIN_A);
        CardSprite& c = s->sprites[i];
        c.visible = 2;
        // Width 0 hides the card until growCoins widens it.
        c.scaleX = 0;
        c.dimmed = 0;
        c.highlight = 0;
    }
    st.cursor = 0;
    st.choice = 0;
}

// With two cards, Left and Right both mean the other one. The old card slides back to its resting
// place and the new one rises by COIN_LIFT.
void CARDGAME_switchCoinCard(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    SOUND.playSound(MENU_SOUND_MOVE);
    int32_t from = st.cursor & 1, to = from ^ 1;
    s->startSlide(s, from, 5, coinX(from), coinY(from));
    light(s->sprites[from], false);
    st.cursor = to;
    s->startSlide(s, to, 1, coinX(to), coinY(to) - COIN_LIFT);
    light(s->sprites[to], true);
}

// Returns 1 when the draw is over. The states grow the cards, take the choice, pulse the chosen
// card, turn both, shrink them and give the result.
int32_t CARDGAME_drawFirstPlayer(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    const int32_t elapsed = CARDGAME_elapsed();
    switch (st.state) {
        case 1:
            growCoins(s, st.time, 10, FULL);
            if (++st.time >= 15) {
                st.state = 2;
                s->startSlide(s, 0, 5, coinX(0), coinY(0) - COIN_LIFT);
                light(s->sprites[0], true);
            }
            return 0;
        case 2: {
            light(s->sprites[st.cursor & 1], true);
            const uint16_t moved = PAD.getPressed(0) | PAD.getRepeated(0);
            if (moved & (BUTTON_LEFT | BUTTON_RIGHT)) {
                CARDGAME_switchCoinCard(b, s);
            } else if (PAD.getPressed(0) & BUTTON_CONFIRM) {
                st.state = 3;
                st.choice = st.cursor & 1;
                st.marked[st.choice] = 1;
                st.vars[0] = st.vars[1] = st.time = 0;
                SOUND.playSound(MENU_SOUND_CONFIRM);
            }
            return 0;
        }
        case 3:
            if (!CARDGAME_stepPulseCard(b, s)) return 0;
            st.state = 4;
            st.vars[0] = st.vars[1] = st.time = 0;
            s->startFlip(s, st.choice);
            return 0;
        case 4:
            // The reveal comes on the frame the count reaches 20, so a sped-up
            // count that steps over 20 still shows it.
            if (st.time >= REVEAL_FRAMES && !st.vars[1]) {
                // Works as a latch: the time stays at 20 or more from here on, and without it the
                // flip would restart every frame.
                st.vars[1] = 1;
                s->startFlip(s, st.choice ^ 1);
                s->openWindow(s, 5, 5, st.vars[3] == st.choice ? 68 : 67, 0, 66);
            }
            // A press counts once the time has passed 30, which leaves the revealed card in view
            // for a moment.
            if (st.time > 30 && confirmOrCancel()) st.time = HOLD_FRAMES;
            st.time += elapsed;
            if (st.time >= HOLD_FRAMES + 1) {
                st.state = 5;
                st.vars[0] = st.vars[1] = st.time = 0;
                s->closeWindow(s, 5);
            }
            return 0;
        case 5:
            growCoins(s, st.time, 5, 0);
            if (++st.time > 14) st.state = 6;
            return 0;
        case 6:
            // Turns choice from a sprite number into the result, 1 when the chosen card carries
            // CARD_SLOT_COIN_B. The state does not move on, so a further call would compute it
            // again from the result; stop calling once 1 is returned.
            st.choice = st.vars[3] == st.choice ? 1 : 0;
            return 1;
        default:
            return 0;
    }
}
