// Small steps around a play: a message waited out, and the side panels closed
// or opened while the last play's sprite is kept out of the layout.
#include "cardgame/card_battle.h"

#include "engine/pad.h"
#include "steps_common.h"

namespace {

// Gives 0 also when there is no play or the count is out of range, so the panels then act as after
// a play of side 0.
int32_t lastSide(const CardBattle* b) {
    int32_t n = b->record.playCount;
    return n >= 1 && n <= CARD_CHAIN_PLAYS ? b->record.plays[n - 1].side : 0;
}

}  // namespace

void CARDGAME_startMessage(CardBattle* b, CardScreen* s, int32_t text) {
    b->effectStep.time = 0;
    s->openMessage(s, text, 0, 0, 1);
    b->effectStep.state = 1;
}

int32_t CARDGAME_waitMessage(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    // State 1 waits until the message is open, 2 for a button, 3 until it is closed, and 4 is
    // done. Any other state, such as 0, also returns 1.
    switch (st.state) {
        case 1:
            if (s->message.state == 2) st.state = 2;
            return 0;
        case 2:
            if (!(PAD.getPressed(0) & (BUTTON_CONFIRM | BUTTON_CANCEL))) return 0;
            s->closeMessage(s);
            st.state = 3;
            return 0;
        case 3:
            if (s->message.state == 0) st.state = 4;
            return 0;
        default:
            return 1;
    }
}

void CARDGAME_startClosePanels(CardBattle* b, CardScreen* s, int32_t force) {
    if (lastSide(b) == 0 || force) {
        // With 3 plays the layout now counts 2, so the last one is left out.
        // CARDGAME_stepClosePanels adds it back, and must be called until it returns 1 or the
        // count stays one short.
        b->record.playCount--;
        s->closePanels(s);
        b->anim.next = CARD_ANIM_HIDE_SLOTS;
        b->effectStep.state = 1;
    } else {
        b->effectStep.state = 2;
    }
}

int32_t CARDGAME_stepClosePanels(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    // Both the panel and the slot animation must have ended, or the play would return to the
    // layout too early.
    if (st.state == 1 && s->panels[0].state == 0 && b->anim.current == CARD_ANIM_NONE) {
        b->record.playCount++;
        st.state = 2;
    }
    return st.state == 2;
}

void CARDGAME_startOpenPanels(CardBattle* b, CardScreen* s, int32_t force) {
    // The reverse of the closing test: after a play of side 1 nothing opens unless forced, and the
    // step reports done at once.
    if (lastSide(b) == 1 && !force) {
        b->effectStep.state = 2;
        return;
    }
    s->openPanels(s);
    b->anim.dimAll = 1;
    b->anim.next = CARD_ANIM_SHOW_SLOTS;
    b->record.playCount--;
    b->effectStep.state = 1;
}

int32_t CARDGAME_stepOpenPanels(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    if (st.state == 1 && s->panels[0].state == 2 && b->anim.current == CARD_ANIM_NONE) {
        b->record.playCount++;
        st.state = 2;
    }
    return st.state == 2;
}
