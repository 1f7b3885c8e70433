// The player's yes/no questions of the card battle, the info windows opened
// step by step when a choice begins, and the information of the card under
// the cursor.
#include "cardgame/card_battle.h"

#include "cardgame/card_ids.h"
#include "draw.h"
#include "engine/card_drawer.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/system.h"
#include "steps_common.h"

namespace {

enum {
    BUTTON_MENU = 1 << 12,
    BUTTON_L1 = 1 << 10,
    BUTTON_R1 = 1 << 11,
    PROMPT_TWO = 2,
    PROMPT_ONLY_NO = 3,
    ASK_AFTER = 36,
    NUMBERS_VALUE = 500,
};

// The normal path is wait, opening, input, answered, then closing for a yes, and done. Moving the
// message leads from input through Q_MOVE back to opening; the menu leads through Q_TO_MENU,
// Q_FROM_MENU and Q_REOPEN back to input.
enum QuestionState {
    Q_WAIT = 0, Q_OPENING = 1, Q_INPUT = 2, Q_TO_MENU = 3, Q_FROM_MENU = 4, Q_REOPEN = 5, Q_MOVE = 6,
    Q_ANSWERED = 7, Q_DONE = 8, Q_CLOSING = 9,
};

void openQuestion(CardScreen* s, const CardStep& st) {
    // Text and place are kept in the message and the choice and prompt in the step, so the same
    // question can be opened again after a move or a visit to the menu with the cursor where it
    // was.
    s->openMessage(s, s->message.message, st.vars[4], st.choice, s->message.place);
}

void readInput(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    const uint16_t pressed = PAD.getPressed(0), held = PAD.getHeld(0);
    if (pressed & BUTTON_CONFIRM) {
        s->confirmMessage(s);
        st.state = Q_ANSWERED;
    } else if (pressed & BUTTON_CANCEL) {
        // Cancel is answered as no: the choice is set and shown before it is confirmed, so both
        // buttons end in the same state.
        st.choice = 1;
        s->setMessageChoice(s, 1);
        s->confirmMessage(s);
        st.state = Q_ANSWERED;
    } else if ((pressed & (BUTTON_UP | BUTTON_DOWN)) && st.vars[4] == PROMPT_TWO) {
        SOUND.playSound(MENU_SOUND_CURSOR);
        st.choice ^= 1;
        s->setMessageChoice(s, st.choice);
    } else if (((pressed & BUTTON_L1) && !(held & BUTTON_R1)) || ((pressed & BUTTON_R1) && !(held & BUTTON_L1))) {
        s->closeMessage(s);
        st.state = Q_MOVE;
    } else if (pressed & BUTTON_MENU) {
        s->closeMessage(s);
        // Time is no longer a clock in Q_TO_MENU but marks its first half, so it has to be 0 on
        // entry.
        st.time = 0;
        st.state = Q_TO_MENU;
    }
}

}  // namespace

void CARDGAME_startQuestion(CardBattle* b, CardScreen* s, int32_t text) {
    CardStep& st = b->effectStep;
    st.choice = 0;
    st.state = Q_WAIT;
    // When the panels are already open, the slots are on show as well and neither is started
    // again.
    if (s->panels[0].state == 0) {
        b->anim.dimAll = 1;
        b->anim.next = CARD_ANIM_SHOW_SLOTS;
        s->openPanels(s);
    }
    st.time = 0;
    s->message.message = text;
    s->message.place = 0;
    const CardPile& pile = b->sides[CARD_SIDE_PLAYER].pile;
    bool playable = false;
    for (int32_t i = 0; i < pile.handCount && i < CARD_HAND_MAX && !playable; i++)
        playable = CARDGAME_canPlayCard(b, pile.points, pile.hand[i]) != 0;
    // Without a playable card the choice is fixed to no, and Q_WAIT may skip the question
    // altogether.
    st.choice = playable ? 0 : 1;
    st.vars[4] = playable ? PROMPT_TWO : PROMPT_ONLY_NO;
    s->message.choice = (int16_t)st.choice;
}

int32_t CARDGAME_stepYesNo(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    switch (st.state) {
        case Q_WAIT:
            st.time += CARDGAME_elapsed();
            // Both conditions must hold: at least 36 frames have passed and no animation is
            // running.
            if (st.time < ASK_AFTER || animating(b)) return 0;
            st.time = 0;
            // Once a play has been made, a player with nothing to add is not asked, and the step
            // returns 2 for no. Before the first play the question still appears, with no as its
            // only answer.
            if (b->record.playCount > 0 && st.vars[4] == PROMPT_ONLY_NO) {
                st.state = Q_DONE;
                return 0;
            }
            openQuestion(s, st);
            st.state = Q_OPENING;
            return 0;
        case Q_OPENING:
            if (s->message.state == 2) st.state = Q_INPUT;
            return 0;
        case Q_INPUT:
            readInput(b, s);
            return 0;
        case Q_TO_MENU:
            // The closing is done in two halves: first the message has to be gone, then the slots
            // and panels are put away, and only when they are closed does the menu start.
            if (st.time == 0) {
                if (s->message.state != 0) return 0;
                b->anim.next = CARD_ANIM_HIDE_SLOTS;
                s->closePanels(s);
                st.time = 1;
                return 0;
            }
            if (s->panels[0].state != 0 || animating(b)) return 0;
            b->run = CARD_RUN_MENU;
            b->record.menuState = 0;
            // Chosen before leaving for the menu, so the next call of this step begins by bringing
            // the slots and panels back.
            st.state = Q_FROM_MENU;
            return 0;
        case Q_FROM_MENU:
            b->anim.dimAll = 1;
            b->anim.next = CARD_ANIM_SHOW_SLOTS;
            s->openPanels(s);
            st.time = 0;
            st.state = Q_REOPEN;
            return 0;
        case Q_REOPEN:
            if (st.time == 0) {
                // The question opens only over finished panels; time then turns to 1, and the
                // second half waits for the message itself.
                if (animating(b) || s->panels[0].state != 2) return 0;
                openQuestion(s, st);
                st.time = 1;
                return 0;
            }
            if (s->message.state == 2) st.state = Q_INPUT;
            return 0;
        case Q_MOVE:
            if (s->message.state != 0) return 0;
            // Switches between places 0 and 2, now that the message has closed at the old one.
            s->message.place ^= 2;
            openQuestion(s, st);
            st.state = Q_OPENING;
            return 0;
        case Q_ANSWERED:
            if (s->message.state != 0) return 0;
            // A no finishes with slots and panels still open. Only a yes puts them away first.
            if (st.choice == 1) {
                st.state = Q_DONE;
                return 0;
            }
            b->anim.next = CARD_ANIM_HIDE_SLOTS;
            s->closePanels(s);
            st.state = Q_CLOSING;
            return 0;
        case Q_CLOSING:
            if (s->panels[0].state == 0 && !animating(b)) st.state = Q_DONE;
            return 0;
        case Q_DONE:
            // The state is not left again here, so further calls return the same answer: 1 for
            // yes, 2 for no. Until then the result is 0.
            return st.choice == 0 ? 1 : 2;
        default:
            return 0;
    }
}

int32_t CARDGAME_getStepWindowPos(int32_t layout, int32_t k, int32_t coordinate) {
    // An index outside the table gives 0 instead of a read past its end.
    if (layout < 0 || layout > 2 || k < 0 || k > 3 || coordinate < 0 || coordinate > 1) return 0;
    return CARDGAME_stepWindowPositions[SHIFT_PAL_SCREEN ? 1 : 0][layout][k][coordinate];
}

int32_t CARDGAME_openStepWindows(CardBattle* b, CardScreen* s, int32_t layout, int32_t text, int32_t time,
                                 int32_t step) {
    // At most one step is opened per call, and only after its time has passed. The caller has to
    // keep the returned number and pass it in next time, or the same windows would be opened
    // again.
    if (step < 0 || step > 3 || CARDGAME_windowSteps[step].time >= time) return step;
    auto pos = [&](int32_t k, int32_t c) { return CARDGAME_getStepWindowPos(layout, k, c); };
    switch (CARDGAME_windowSteps[step].kind) {
        case 0:
            s->openWindow(s, 2, 1, 0, pos(0, 0), pos(0, 1));
            s->openWindow(s, 4, 2, 0, pos(1, 0), pos(1, 1));
            if (text) s->openWindow(s, 0, 0, text, 0, 66);
            if (b->effectStep.id == 154) s->openWindow(s, 5, 4, 36, 0, 20);
            break;
        case 1: s->openWindow(s, 3, 1, 0, pos(2, 0), pos(2, 1)); break;
        case 2: s->openWindow(s, 1, 3, 0, pos(3, 0), pos(3, 1)); break;
        default: break;
    }
    // The last step returns itself, which keeps the number within the four table entries.
    return step < 3 ? step + 1 : 3;
}

void CARDGAME_clearCardInfo(CardBattle*, CardScreen* s) {
    s->windows[1].showCount = 0;
    s->windows[1].value = 0;
    for (int i = 2; i <= 4; i++) s->windows[i].value = 0;
}

void CARDGAME_showCardInfo(CardBattle* b, CardScreen* s, int32_t offset) {
    // Clearing first means that a cursor outside the sprites leaves the windows blank instead of
    // showing the previous card.
    CARDGAME_clearCardInfo(b, s);
    int32_t index = b->effectStep.cursor + offset;
    if (index < 0 || index >= CARD_SPRITES) return;
    const CardSprite& c = s->sprites[index];
    if (c.isKind16) {
        // Two values share one number: colour 3 with 4 points gives 52. Points must stay below 16
        // for the two to remain apart.
        s->windows[1].value = c.points | 16 * c.color;
        s->windows[1].showCount = 1;
    }
    CardWindow& info = s->windows[4];
    // For a sprite in this state the card number, level, ap and hp are not filled in; numbers[2]
    // is 0 to tell that the other two entries do not count.
    if (c.visible == 3) {
        info.numbers[2] = 0;
        info.value = NUMBERS_VALUE;
        return;
    }
    const int32_t id = c.index >= 0 && c.index < CARD_IMAGE_SLOTS ? s->cards[c.index] : -1;
    s->windows[2].value = cardNumberOf(id);
    bool counting = false;
    for (int16_t k : CARDGAME_countingCards) counting |= k == id;
    // Cards from the counting list are shown by their card number even when isKind16 is set, in
    // place of ap and hp.
    if (!c.isKind16 || counting) {
        info.numbers[2] = 0;
        info.value = cardNumberOf(id);
    } else {
        info.value = NUMBERS_VALUE;
        info.numbers[2] = 1;
        info.numbers[0] = c.ap;
        info.numbers[1] = c.hp;
    }
    const CardImage* card = cardRecordOfSlot(s, c.index);
    int32_t level = card ? card->level : 0;
    // Levels 1 to 5 select values 37 to 41, so level 3 gives 39. Any other level, or a missing
    // card, leaves the window at 0.
    s->windows[3].value = level >= 1 && level <= 5 ? 36 + level : 0;
}

void CARDGAME_showTableCardInfo(CardBattle* b, CardScreen* s, int32_t rowKind) {
    // The row kind picks the block of sprites to which the cursor is added: cursor 2 means sprite
    // 8 for kind 1, sprite 14 for kind 2 and sprite 2 otherwise.
    CARDGAME_showCardInfo(b, s, rowKind == 1 ? 6 : rowKind == 2 ? 12 : 0);
}
