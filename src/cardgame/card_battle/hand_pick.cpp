// Choosing cards from a hand: the hand as a row of sprites with the cursor
// card lifted and described, unplayable cards dimmed, picks paid in colour
// points as they are made, a confirmation, and the choice handed back.
#include "cardgame/card_battle.h"

#include "cardgame/card_ids.h"
#include "draw.h"
#include "engine/card_drawer.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "steps_common.h"

namespace {

// Runs a card choice as a numbered state machine kept in b->effectStep. A start function requests
// state 1; on each call CARDGAME_stepChooseCards prepares a requested state with setUp and then
// runs it with each. State 3 reads the pad, and the others play out openings, picks, the
// confirmation, the menu detour and closing. The eligible and marked arrays share their index with
// the hand and its sprites, so the hand must keep its order during a pick. The result is -1 while
// running, 0 when cancelled and 1 when finished with a choice.
enum {
    BUTTON_MENU = 1 << 12,
    BUTTON_DONE = 1 << 15,
    PULSED = 5120,
    ROW_X = 24 * 256,
    REST_Y = 97 * 256,
    LIFT_Y = 92 * 256,
    MAX_PICKS = 6,
    STEP_CHOOSE = 153,
    STEP_PICK_SEVERAL = 154,
    STEP_LOOK_HAND = 155,
    STEP_LOOK_DISCARDS = 156,
};

// Bounds the stored count to 0 through CARD_HAND_MAX, so that loops over the hand can index it
// directly.
int32_t handLength(const CardPile* p) {
    return p->handCount < 0 ? 0 : p->handCount < CARD_HAND_MAX ? p->handCount : (int32_t)CARD_HAND_MAX;
}

// Writes the flag to the animation state and to the sprite together, so the two agree. Indexes
// outside the sprite array are ignored.
void dim(CardBattle* b, CardScreen* s, int32_t i, bool on) {
    if (i < 0 || i >= CARD_SPRITES) return;
    b->anim.dimmed[i] = on ? 1 : 0;
    s->sprites[i].dimmed = on ? 1 : 0;
}

// Touches only bit 0 of highlight. Bits 2 and 4 mark picked cards and cards under confirmation, so
// a picked card under the cursor goes from 3 to 2 when the cursor leaves it.
void light(CardSprite& c, bool on) {
    if (on) c.highlight |= 1;
    else c.highlight &= (uint8_t)~1;
    c.moving = on ? 1 : 0;
}

bool playable(CardBattle* b, const CardPile* p, int32_t i) {
    return CARDGAME_canPlayCard(b, p->points, p->hand[i]) != 0;
}

// Falls back to sprite 0 for a cursor out of range, so the reference is valid even then.
CardSprite& cursorCard(CardBattle* b, CardScreen* s) {
    int32_t c = b->effectStep.cursor;
    return s->sprites[c >= 0 && c < CARD_SPRITES ? c : 0];
}

// Positions are in 1/256 units: the row starts at 24 * 256 = 6144, and the offset depends on how
// many cards share the row.
int32_t restX(CardScreen* s, int32_t length, int32_t i) { return ROW_X + s->getHandOffset(s, length, i); }

// The old card is lowered and unlit before the cursor changes, because cursorCard looks up the
// sprite through st.cursor. The step is not checked against the ends of the row; input does that
// before calling.
void moveCursorCard(CardBattle* b, CardScreen* s, int32_t length, int32_t step) {
    CardStep& st = b->effectStep;
    SOUND.playSound(MENU_SOUND_MOVE);
    s->startSlide(s, st.cursor, 5, restX(s, length, st.cursor), REST_Y);
    light(cursorCard(b, s), false);
    st.cursor += step;
    s->startSlide(s, st.cursor, 1, restX(s, length, st.cursor), LIFT_Y);
    light(cursorCard(b, s), true);
}

void closeInfo(CardScreen* s, bool stepWindow) {
    for (int w : {4, 0, 1, 2, 3}) s->closeWindow(s, w);
    if (stepWindow) s->closeWindow(s, 5);
}

void endStep(CardStep& st) {
    st.nextState = 0;
    st.next = 0;
    st.id = 0;
}

// Takes effect at the start of the next CARDGAME_stepChooseCards call, so the current state
// finishes its call first. 0 means that nothing is pending, and a second request in the same call
// replaces the first.
void request(CardStep& st, int32_t state) { st.nextState = (uint8_t)state; }

// Judged against the points left in the pile, so after some picks this also dims picked cards that
// could no longer be paid for. Callers that want those bright undim them afterwards.
void dimUnplayable(CardBattle* b, CardScreen* s, CardPile* p) {
    for (int32_t i = 0; i < handLength(p); i++) dim(b, s, i, !playable(b, p, i));
}

void setUp(CardBattle* b, CardScreen* s, CardPile* p, int32_t state) {
    CardStep& st = b->effectStep;
    const bool player = p->side == CARD_SIDE_PLAYER;
    switch (state) {
        case 1:
        case 2:
            if (st.id == STEP_CHOOSE) CARDGAME_promptText = player ? 25 : 28;
            else if (st.id == STEP_LOOK_DISCARDS) CARDGAME_promptText = 27;
            else CARDGAME_promptText = 25;
            st.vars[0] = st.vars[1] = st.time = st.choice = st.count = 0;
            break;
        case 3:
            st.vars[0] = st.time = 0;
            break;
        case 4:
            SOUND.playSound(MENU_SOUND_CONFIRM);
            break;
        case 5:
            SOUND.playSound(MENU_SOUND_CONFIRM);
            st.vars[0] = st.time = 0;
            break;
        case 6:
            st.vars[0] = st.time = 0;
            st.vars[2] = s->windows[0].value;  // the prompt, while the confirmation hides it
            for (int32_t i = 0; i < handLength(p); i++) {
                // During the confirmation the dimming shows what was picked instead of what can be
                // paid; state 9 turns this back.
                dim(b, s, i, !st.marked[i]);
                if (st.marked[i]) s->sprites[i].highlight |= 4;
            }
            break;
        case 7:
            st.choice = st.time = 0;
            break;
        case 8:
            st.vars[0] = st.time = 0;
            break;
        case 9:
            st.vars[0] = st.time = 0;
            // The order matters: picked cards may fail the playable test now that their cost is
            // spent, so they are brightened again after the general dimming.
            dimUnplayable(b, s, p);
            for (int32_t i = 0; i < handLength(p); i++)
                if (st.marked[i]) {
                    dim(b, s, i, false);
                    s->sprites[i].highlight &= (uint8_t)~4;
                }
            break;
        case 10:
            st.vars[0] = st.time = 0;
            b->anim.next = b->anim.hide;
            closeInfo(s, false);
            break;
        case 11:
            b->anim.next = b->anim.hide;
            // Keeps the number of the hide animation across the menu, since state 13 works out the
            // matching show animation from it. Nothing in states 11 and 12 may change st.time.
            st.time = b->anim.hide;
            closeInfo(s, st.id == STEP_PICK_SEVERAL);
            if (player) s->closePanel(s, 0);
            break;
        case 13:
            CARDGAME_promptText = 25;
            st.vars[0] = 0;
            // Relies on each show animation being numbered one below its hide animation: a hide
            // value of 6 saved by state 11 gives 5 here.
            b->anim.next = (uint8_t)(st.time - 1);
            if (st.id == STEP_CHOOSE || st.id == STEP_PICK_SEVERAL) dimUnplayable(b, s, p);
            s->openWindow(s, 0, 0, CARDGAME_promptText, 0, 66);
            s->openWindow(s, 2, 1, 0, 130, 165);
            s->openWindow(s, 4, 2, 0, 134, 49);
            s->openWindow(s, 3, 1, 0, 130, 144);
            s->openWindow(s, 1, 3, 0, 253, 144);
            if (st.id == STEP_PICK_SEVERAL) s->openWindow(s, 5, 4, 36, 0, 20);
            if (player) s->openPanel(s, 0);
            break;
        case 14:
            b->anim.next = player ? CARD_ANIM_HIDE_HAND : CARD_ANIM_HIDE_OPPONENT_HAND;
            if (player) s->closePanel(s, 0);
            st.vars[0] = st.time = 0;
            closeInfo(s, false);
            break;
        default:
            break;
    }
    st.state = (uint8_t)state;
}

// Turns the pad into requests for other states. The looking steps allow just moving and
// cancelling, a single choice ends through state 5 or 14, and picking several ends through state 6
// or when no further pick is possible.
void input(CardBattle* b, CardScreen* s, CardPile* p) {
    CardStep& st = b->effectStep;
    // Held directions repeat through moved, while the other buttons are tested in pressed and so
    // need a fresh press.
    const uint16_t pressed = PAD.getPressed(0), moved = pressed | PAD.getRepeated(0);
    light(cursorCard(b, s), true);
    if (st.id == STEP_LOOK_HAND || st.id == STEP_LOOK_DISCARDS) {
        if (pressed & BUTTON_CANCEL) {
            SOUND.playSound(MENU_SOUND_CANCEL);
            st.choice = -1;
            request(st, 10);
            return;
        }
        // The looked-at list may be something other than the hand, so the row length comes from
        // the running animation instead of the pile.
        int32_t count = b->anim.count;
        if (count <= 0) return;
        if ((moved & BUTTON_LEFT) && st.cursor > 0) CARDGAME_moveSelection(b, s, count, -1);
        if ((moved & BUTTON_RIGHT) && st.cursor < count - 1) CARDGAME_moveSelection(b, s, count, 1);
        return;
    }
    const int32_t length = handLength(p);
    if (st.id == STEP_CHOOSE) {
        if (pressed & BUTTON_MENU) {
            request(st, 11);
            return;
        }
        if (pressed & BUTTON_CANCEL) {
            SOUND.playSound(MENU_SOUND_CANCEL);
            st.choice = -1;
            request(st, 14);
            return;
        }
    } else {
        if (pressed & BUTTON_DONE) {
            request(st, 6);
            return;
        }
        if (pressed & BUTTON_MENU) {
            request(st, 11);
            return;
        }
    }
    // Comes after the menu, cancel and done buttons, so an empty hand can still be left but
    // nothing in it can be selected.
    if (length == 0) return;
    if ((moved & BUTTON_LEFT) && st.cursor > 0) {
        CARDGAME_movePileSelection(b, s, p, -1);
    } else if ((moved & BUTTON_RIGHT) && st.cursor < length - 1) {
        CARDGAME_movePileSelection(b, s, p, 1);
    } else if (pressed & BUTTON_CONFIRM) {
        if (st.id == STEP_CHOOSE) {
            if (!st.eligible[st.cursor]) return;
            st.choice = st.cursor;
            st.marked[st.cursor] = 1;
            request(st, 5);
        } else if (CARDGAME_togglePick(b, s, p)) {
            request(st, 4);
        }
    }
}

bool opening(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    st.vars[1] = CARDGAME_openStepWindows(b, s, 2, CARDGAME_promptText, st.time, st.vars[1]);
    CARDGAME_showCardInfo(b, s, 0);
    // The wait grows with the number of cards shown: with 5 cards, time must pass 4 * 5 + 14 = 34.
    return st.time > 4 * b->anim.count + 14;
}

// Slides sprite 0 and lights the cursor card, so the cursor must be 0, as the start functions
// leave it.
void lift(CardBattle* b, CardScreen* s) {
    s->startSlide(s, 0, 5, ROW_X, LIFT_Y);
    light(cursorCard(b, s), true);
}

// Runs one call of the current state. States that break out of the switch also refresh the card
// description, while those that return -1 themselves skip it.
int32_t each(CardBattle* b, CardScreen* s, CardPile* p) {
    CardStep& st = b->effectStep;
    const int32_t elapsed = CARDGAME_elapsed();
    const bool player = p->side == CARD_SIDE_PLAYER;
    switch (st.state) {
        case 1:
            if (opening(b, s)) {
                lift(b, s);
                request(st, 3);
            }
            st.time += elapsed;
            return -1;
        case 2:
            s->scaleSprite(s, 0, 5, FULL, FULL);
            if (st.time > 10) {
                lift(b, s);
                request(st, 3);
            }
            st.time += elapsed;
            return -1;
        case 3:
            input(b, s, p);
            break;
        case 4:
            // Waits for the card's sprite to be back in state 1 before going on. The pick changed
            // the points, so eligibility is worked out again first, and CARDGAME_isHandPickDone
            // then reads the fresh flags.
            if (cursorCard(b, s).state == 1) {
                CARDGAME_flagPlayableCards(b, s, p);
                request(st, CARDGAME_isHandPickDone(b, p) ? 6 : 3);
            }
            break;
        case 5:
            if (CARDGAME_stepPulseCard(b, s)) request(st, 14);
            break;
        case 6:
            if (st.time == 0) {
                for (int w : {4, 0, 5}) s->closeWindow(s, w);
                s->startMove(s, st.cursor, 5, restX(s, handLength(p), st.cursor), REST_Y);
                light(cursorCard(b, s), false);
            }
            if (st.time == 6) s->openMessage(s, 15, 1, 0, 2);
            // time goes up by one per call here, not by the elapsed time, because the tests for 0
            // and 6 need exact values that a larger step could jump over.
            if (++st.time > 19) request(st, 7);
            return -1;
        case 7: {
            const uint16_t pressed = PAD.getPressed(0);
            if (pressed & BUTTON_CONFIRM) {
                s->confirmMessage(s);
                // Choice 0 accepts the picks and 1 returns to choosing. Cancel takes the same way
                // back after moving the message to choice 1.
                request(st, st.choice == 0 ? 8 : 9);
            } else if (pressed & (BUTTON_UP | BUTTON_DOWN)) {
                st.choice ^= 1;
                SOUND.playSound(MENU_SOUND_CURSOR);
                s->setMessageChoice(s, st.choice);
            } else if (pressed & BUTTON_CANCEL) {
                SOUND.playSound(MENU_SOUND_CANCEL);
                st.choice = 1;
                s->setMessageChoice(s, 1);
                s->confirmMessage(s);
                request(st, 9);
            }
            return -1;
        }
        // Picked cards grow at 20 and shrink back at 25, the hand starts to leave at 35, and the
        // step ends after 46 once no animation is running. The sound sits outside the loop so that
        // it plays once however many cards are marked.
        case 8: {
            bool any = false;
            for (int32_t i = 0; i < handLength(p); i++) {
                if (!st.marked[i]) continue;
                any = true;
                if (st.time == 20) s->scaleSprite(s, i, 6, PULSED, PULSED);
                if (st.time == 25) s->scaleSprite(s, i, 6, FULL, FULL);
            }
            if (st.time == 20 && any) SOUND.playSound(MENU_SOUND_CONFIRM);
            if (st.time == 35) {
                b->anim.next = player ? CARD_ANIM_HIDE_HAND : CARD_ANIM_HIDE_OPPONENT_HAND;
                if (player) s->closePanel(s, 0);
                for (int w : {1, 2, 3}) s->closeWindow(s, w);
            }
            if (++st.time > 46 && b->anim.current == CARD_ANIM_NONE) return 1;
            return -1;
        }
        case 9:
            if (st.time == 18) {
                // Reopens the three windows that state 6 closed, with the saved prompt value;
                // windows 1, 2 and 3 stayed open through the confirmation.
                s->openWindow(s, 0, 0, st.vars[2], 0, 66);
                s->openWindow(s, 4, 2, 0, 134, 49);
                s->openWindow(s, 5, 4, 36, 0, 20);
                CARDGAME_showCardInfo(b, s, 0);
            }
            if (++st.time > 31) {
                request(st, 3);
                s->startMove(s, st.cursor, 5, restX(s, handLength(p), st.cursor), LIFT_Y);
                light(cursorCard(b, s), true);
            }
            return -1;
        case 10:
            if (st.time > 4 * b->anim.count + 14) {
                endStep(st);
                return 0;
            }
            st.time += elapsed;
            return -1;
        case 11:
            // The menu starts once the hand has left and, for the player, the panel has closed.
            // State 12 is requested beforehand, so when run returns to the step it resumes there
            // and goes on to rebuild the display in state 13.
            if (!(player && s->panels[0].state != 0) && b->anim.current == CARD_ANIM_NONE) {
                b->run = CARD_RUN_MENU;
                b->record.menuState = 0;
                request(st, 12);
            }
            return -1;
        case 12:
            request(st, 13);
            return -1;
        case 13: {
            // The opponent has no panel to wait for, so a count of calls stands in for it: vars[0]
            // starts at 0 and the twelfth call is the first that is ready.
            bool ready = player ? s->panels[0].state == 2 : st.vars[0]++ >= 11;
            if (ready && b->anim.current == CARD_ANIM_NONE) {
                request(st, 3);
                s->startSlide(s, st.cursor, 5, restX(s, handLength(p), st.cursor), LIFT_Y);
                light(cursorCard(b, s), true);
                // Setting up this state dimmed the cards by their cost, so picks made before the
                // menu get their brightness and picked mark back here.
                for (int32_t i = 0; i < handLength(p); i++)
                    if (st.marked[i]) {
                        dim(b, s, i, false);
                        s->sprites[i].highlight |= 2;
                    }
            }
            break;
        }
        case 14:
            if (st.time > 4 * handLength(p) + 5) {
                // Both ways out of a single choice end here: a chosen card leaves its index in
                // choice and gives 1, a cancel leaves -1 and gives 0.
                int32_t chosen = st.choice != -1 ? 1 : 0;
                endStep(st);
                return chosen;
            }
            st.time += elapsed;
            return -1;
        default:
            return -1;
    }
    CARDGAME_showCardInfo(b, s, 0);
    return -1;
}

}  // namespace

// time serves as a stage number and vars[0] as the clock within a stage. Stage 0 enlarges the
// card, 2 restores it, and 1 and 3 each wait until more than 4 units have elapsed. The caller must
// clear time first, as setUp does for state 5.
int32_t CARDGAME_stepPulseCard(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    switch (st.time) {
        case 0:
            s->scaleSprite(s, st.cursor, 5, PULSED, PULSED);
            st.time = 1;
            st.vars[0] = 0;
            return 0;
        case 2:
            s->scaleSprite(s, st.cursor, 5, FULL, FULL);
            st.time = 3;
            st.vars[0] = 0;
            return 0;
        case 1:
        case 3:
            st.vars[0] += CARDGAME_elapsed();
            if (st.vars[0] <= 4) return 0;
            if (st.time == 3) return 1;
            st.time = 2;
            return 0;
        default:
            return 1;
    }
}

// Pays for a card when add is 0 and refunds it otherwise. Colours count from 1, so a card of
// colour 2 uses points[1]; with 5 points there and a cost of 3, paying leaves 2. Cards without a
// record or a valued colour cost nothing.
void CARDGAME_addCardPoints(CardBattle*, CardScreen* s, CardPile* p, int32_t position, int32_t add) {
    if (position < 0 || position >= CARD_HAND_MAX) return;
    const CardImage* card = cardRecordOfSlot(s, p->hand[position]);
    if (!card || !cardColorHasValue(card->color)) return;
    uint8_t& value = p->points[card->color - 1];
    value = (uint8_t)(add ? value + card->points : value - card->points);
    s->setPanelValue(s, p->side, card->color - 1, value);
}

// Returns 1 for a new pick, 2 for a withdrawn one and 0 when nothing changed. Eligible is tested
// before marked, so CARDGAME_flagPlayableCards has to run between two toggles, as state 4 does;
// otherwise the same card would be paid for twice. Withdrawing still works with six cards picked.
int32_t CARDGAME_togglePick(CardBattle* b, CardScreen* s, CardPile* p) {
    CardStep& st = b->effectStep;
    const int32_t i = st.cursor;
    if (i < 0 || i >= handLength(p)) return 0;
    if (st.eligible[i] && st.count < MAX_PICKS) {
        CARDGAME_addCardPoints(b, s, p, i, 0);
        st.marked[i] = 1;
        s->startBlink(s, i);
        s->sprites[i].highlight |= 2;
        st.count++;
        return 1;
    }
    if (st.marked[i]) {
        CARDGAME_addCardPoints(b, s, p, i, 1);
        st.marked[i] = 0;
        s->sprites[i].highlight &= (uint8_t)~2;
        st.count--;
        return 2;
    }
    return 0;
}

// Picked cards lose their eligible flag but stay bright, which makes the next confirm on them a
// withdrawal. Call it again whenever the points change.
void CARDGAME_flagPlayableCards(CardBattle* b, CardScreen* s, CardPile* p) {
    CardStep& st = b->effectStep;
    for (int32_t i = 0; i < handLength(p); i++) {
        if (!st.marked[i] && playable(b, p, i)) {
            st.eligible[i] = 1;
            dim(b, s, i, false);
        } else {
            st.eligible[i] = 0;
            if (!st.marked[i]) dim(b, s, i, true);
        }
    }
}

// Done at six picks or when no remaining card can be paid for; the second test depends on
// up-to-date eligible flags.
int32_t CARDGAME_isHandPickDone(CardBattle* b, CardPile* p) {
    const CardStep& st = b->effectStep;
    if (st.count >= MAX_PICKS) return 1;
    for (int32_t i = 0; i < handLength(p); i++)
        if (st.eligible[i]) return 0;
    return 1;
}

void CARDGAME_startHandPick(CardBattle* b, CardScreen* s, CardPile* p) {
    CardStep& st = b->effectStep;
    // Clears up to CARD_DECK_SIZE entries, not just the present hand, so no flags are left from an
    // earlier, longer list.
    for (int i = 0; i < CARD_DECK_SIZE; i++) st.eligible[i] = st.marked[i] = 0;
    for (int32_t i = 0; i < handLength(p); i++) {
        st.eligible[i] = playable(b, p, i) ? 1 : 0;
        dim(b, s, i, !st.eligible[i]);
    }
    // The opening lifts and lights sprite 0 even for an empty hand, and the loop above did not
    // touch its dimming.
    if (handLength(p) == 0) dim(b, s, 0, false);
    s->resetPanels(s);
    if (p->side == CARD_SIDE_PLAYER) {
        b->anim.next = CARD_ANIM_SHOW_HAND;
        s->openPanel(s, 0);
    } else {
        b->anim.next = CARD_ANIM_SHOW_OPPONENT_HAND;
    }
    request(st, 1);
    CARDGAME_clearCardInfo(b, s);
    st.cursor = 0;
    st.choice = -1;
}

// The general start for showing a list: the caller names the show animation, and no eligible or
// marked flags are set up here.
void CARDGAME_startPick(CardBattle* b, CardScreen* s, int32_t all, int32_t animation) {
    CardStep& st = b->effectStep;
    if (all > 0)
        for (int i = 0; i < CARD_SPRITES; i++) dim(b, s, i, false);
    else
        dim(b, s, 0, false);
    CARDGAME_clearCardInfo(b, s);
    request(st, 1);
    b->anim.next = (uint8_t)animation;
    st.cursor = 0;
    st.choice = -1;
}

int32_t CARDGAME_stepChooseCards(CardBattle* b, CardScreen* s, CardPile* p) {
    CardStep& st = b->effectStep;
    if (st.nextState) {
        int32_t state = st.nextState;
        // Cleared before the state runs, so that a request made inside each survives until the
        // next call.
        st.nextState = 0;
        setUp(b, s, p, state);
    }
    return each(b, s, p);
}

// Takes the row length from the pile, whereas CARDGAME_moveSelection is told it by the caller, for
// rows that are not a hand.
void CARDGAME_movePileSelection(CardBattle* b, CardScreen* s, CardPile* p, int32_t step) {
    moveCursorCard(b, s, handLength(p), step);
}

void CARDGAME_moveSelection(CardBattle* b, CardScreen* s, int32_t count, int32_t step) {
    moveCursorCard(b, s, count, step);
}
