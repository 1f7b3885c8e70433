// The cards on the table, browsed by the player: the battle menu's table view
// (the player's row, the opponent's row and the cards played this round, one
// card at a time with its information) and the pick of one table card that
// an effect asks for.
#include "cardgame/card_battle.h"

#include "engine/pad.h"
#include "engine/sound.h"
#include "pc/state_scope.h"
#include "steps_common.h"

// Runs two per-frame state machines over the same CardStep, b->effectStep: a free look over the
// table's three rows, and a pick of one eligible card from the two side rows. A start function
// requests state 1 through nextState. On each later call enterRequested first runs the set-up of
// any requested state, then hands that state to the switch, so one-time actions sit in the set-up
// functions and waiting or input sits in the switches. The cursor and vars[3], the current row,
// are shared by the helpers that open, browse and leave a row. A nonzero return tells the caller
// that the step has ended.
PC_SCOPE_DATA(cardgame) int16_t CARDGAME_rowSpriteOffsets[3] = {0, 6, 12};
// The browsing state that follows an opened row, indexed by the row in vars[3]: player 5, opponent
// 6, played 7.
PC_SCOPE_DATA(cardgame) int16_t CARDGAME_rowSteps[3] = {5, 6, 7};
// Holds each side's panel scale state while the view is up: written by the set-up of state 1, put
// back in state 15.
PC_SCOPE_DATA(cardgame) int16_t CARDGAME_savedPanelScales[2];

namespace {

// The row values index the two tables above, and 0 and 1 also serve as side numbers in slots, so
// they cannot be renumbered alone. PLAYING is the sprite just after the fifteen that the dimming
// loops cover.
enum {
    ROW_PLAYER = 0,
    ROW_OPPONENT = 1,
    ROW_PLAYED = 2,
    PLAYING = 15,
    EMPTY_TABLE = 23,
    PANEL_OPEN = 2,
    MESSAGE_OPEN = 2,
    OPEN_FRAMES = 10,
};

// Cuts the count at CARD_ROW_USED, which keeps a cursor limited by it inside the row; the mask
// keeps the side index at 0 or 1.
int32_t slots(const CardBattle* b, int32_t side) {
    int32_t n = b->players[side & 1].slotCount;
    return n < CARD_ROW_USED ? n : (int32_t)CARD_ROW_USED;
}
int32_t played(const CardBattle* b) {
    int32_t n = b->record.playCount;
    return n < 0 ? 0 : n < CARD_CHAIN_PLAYS ? n : (int32_t)CARD_CHAIN_PLAYS;
}
int32_t rowEntries(const CardBattle* b, int32_t row) { return row == ROW_PLAYED ? played(b) : slots(b, row); }
// Brings a cursor into a row of count cards: cursor 4 in a row of 3 gives 2. A negative cursor or
// an empty row gives 0.
int32_t clampTo(int32_t cursor, int32_t count) {
    return cursor < 0 ? 0 : cursor < count - 1 ? cursor : count > 0 ? count - 1 : 0;
}

uint16_t pressed() { return PAD.getPressed(0); }
// Adds the pad's auto-repeat, so a held direction keeps moving; confirm and cancel use pressed and
// need a fresh press.
uint16_t moved() { return PAD.getPressed(0) | PAD.getRepeated(0); }

// A row outside 0 to 2 gives offset 0. The pick relies on this when it stores 3 in vars[3] for "no
// row".
int32_t rowOffset(int32_t row) { return row >= 0 && row < 3 ? CARDGAME_rowSpriteOffsets[row] : 0; }

// The sprite index is the row's offset plus the cursor: opponent row, cursor 2 gives 6 + 2 = 8. An
// index outside the sprites gives null, so callers must test the result.
CardSprite* current(CardBattle* b, CardScreen* s) {
    const int32_t i = rowOffset(b->effectStep.vars[3]) + b->effectStep.cursor;
    return i >= 0 && i < CARD_SPRITES ? &s->sprites[i] : nullptr;
}

void closeInfo(CardScreen* s) {
    for (int32_t w : {4, 1, 2, 3}) s->closeWindow(s, w);
}

// Puts out the old card, moves the cursor and lights the new card. A delta of 0 lights the current
// card without a sound, which is how a freshly opened row gets its highlight. The range is not
// checked here; browseRow does that before calling.
void moveHighlight(CardBattle* b, CardScreen* s, int32_t row, int32_t delta) {
    if (delta) SOUND.playSound(MENU_SOUND_MOVE);
    // Must come before current, which reads the row from here.
    b->effectStep.vars[3] = row;
    if (CardSprite* c = current(b, s)) {
        // Clears bit 0 alone, so other highlight bits survive.
        c->highlight &= (uint8_t)~1;
        c->moving = 0;
    }
    b->effectStep.cursor += delta;
    if (CardSprite* c = current(b, s)) {
        c->highlight |= 1;
        c->moving = 1;
    }
}

// Right, then Left, within the row; no wrap.
void browseRow(CardBattle* b, CardScreen* s, int32_t row) {
    const uint16_t m = moved();
    // For an empty row the limit is -1, so the cursor stays at 0. With both directions down, the
    // Left test sees the cursor that Right has already moved.
    if ((m & BUTTON_RIGHT) && b->effectStep.cursor < rowEntries(b, row) - 1) moveHighlight(b, s, row, 1);
    if ((m & BUTTON_LEFT) && b->effectStep.cursor > 0) moveHighlight(b, s, row, -1);
}

// Resets what stepOpenRow counts with and records the row. The cursor is left as it is, so a
// caller can carry a column over from the row before.
void openRow(CardBattle* b, CardScreen* s, int32_t row) {
    CardStep& st = b->effectStep;
    CARDGAME_clearCardInfo(b, s);
    st.vars[0] = 0;
    st.time = 0;
    st.vars[3] = row;
}

// One frame of a row opening; true once it is open and its card lit.
bool stepOpenRow(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    // The returned value is fed back in on the next frame, so vars[0] must not be used for
    // anything else while a row opens.
    st.vars[0] = CARDGAME_openStepWindows(b, s, st.vars[3], 0, st.time, st.vars[0]);
    CARDGAME_showTableCardInfo(b, s, st.vars[3]);
    st.time++;
    // The time is raised before the test, so the row counts as open on the eleventh call.
    if (st.time <= OPEN_FRAMES) return false;
    moveHighlight(b, s, st.vars[3], 0);
    return true;
}

// Works on the row still held in vars[3], so it must run before openRow stores the next one. The
// cursor is kept, because the following state derives the new column from it.
void leaveRow(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    if (CardSprite* c = current(b, s)) {
        c->highlight &= (uint8_t)~1;
        c->moving = 0;
    }
    closeInfo(s);
    st.vars[0] = 0;
    st.time = 0;
}

// True on the eleventh call, counting from the zero that leaveRow stored.
bool stepLeaveRow(CardBattle* b) { return ++b->effectStep.time > OPEN_FRAMES; }

// Runs a requested state's set-up; gives the state to run this frame.
int32_t enterRequested(CardBattle* b, CardScreen* s, void (*setUp)(CardBattle*, CardScreen*, int32_t)) {
    CardStep& st = b->effectStep;
    // Zero means no request, so state 0 cannot be asked for through nextState.
    if (st.nextState) {
        const int32_t state = st.nextState;
        // Cleared before the set-up runs, so a request made inside a set-up would last until the
        // next call.
        st.nextState = 0;
        setUp(b, s, state);
        st.state = (uint8_t)state;
    }
    return st.state;
}

// Grows with the longer row but treats anything under three cards as three: 2 cards give 3 * 8 +
// 14 = 38, 5 cards give 54.
int32_t tableHeight(const CardBattle* b) {
    const int32_t n = slots(b, 0) > slots(b, 1) ? slots(b, 0) : slots(b, 1);
    return (n > 2 ? n : 3) * 8 + 14;
}

// ---- The table view ---------------------------------------------------------

void setUpView(CardBattle* b, CardScreen* s, int32_t state) {
    CardStep& st = b->effectStep;
    switch (state) {
        case 1:
            for (int32_t side = 0; side < 2; side++) {
                CARDGAME_savedPanelScales[side] = s->panels[side].scale.state;
                s->panels[side].scale.state = 0;
            }
            b->anim.dimAll = 1;
            b->anim.next = CARD_ANIM_SHOW_SLOTS;
            st.vars[1] = CARDGAME_getTableHeight(b);
            st.cursor = 0;
            s->resetPanels(s);
            s->openPanels(s);
            CARDGAME_clearCardInfo(b, s);
            break;
        case 2: openRow(b, s, ROW_PLAYER); break;
        case 3: openRow(b, s, ROW_PLAYED); break;
        case 4: openRow(b, s, ROW_OPPONENT); break;
        // State 8 leaves the player's row upwards, 9 leaves the played row either way, and 10
        // leaves the opponent's row downwards.
        case 8:
        case 9:
        case 10: leaveRow(b, s); break;
        case 11:
            s->closePanels(s);
            closeInfo(s);
            b->anim.next = CARD_ANIM_HIDE_SLOTS;
            break;
        case 12: s->openMessage(s, EMPTY_TABLE, 0, 0, 1); break;
        case 14:
            s->closeMessage(s);
            s->closePanels(s);
            break;
        default: break;
    }
}

// Requests the closing state. The callers have already browsed for this frame, and browseRow never
// touches nextState, so the request stands.
void cancelView(CardBattle* b) {
    if (!(pressed() & BUTTON_CANCEL)) return;
    SOUND.playSound(MENU_SOUND_CANCEL);
    b->effectStep.nextState = 11;
}

// A queued animation has not become the current one yet; testing the current one alone could
// report idle straight after a set-up queued its animation.
bool animatingOrQueued(const CardBattle* b) { return b->anim.current != CARD_ANIM_NONE || b->anim.next != 0; }

// ---- The table pick ----------------------------------------------------------

bool cancelable(const CardBattle* b) { return b->effectStep.vars[4] != 0; }

// Narrows the sprite to width 0 at full height, the reverse of the way setUpPick brings it in.
void shrinkPlaying(CardScreen* s) { s->scaleSprite(s, PLAYING, 8, 0, FULL); }

void setUpPick(CardBattle* b, CardScreen* s, int32_t state) {
    CardStep& st = b->effectStep;
    switch (state) {
        case 1: {
            // A cancelable pick brings up the table itself, so the dimming goes through b->anim
            // along with the slot animation. The other kind opens no panels and queues no
            // animation; it dims the sprites directly, and state 6 must undo that.
            if (cancelable(b)) {
                // Places 12 to 14 are dimmed whatever the effect allows, and the short circuit
                // means eligible is not read for them.
                for (int32_t i = 0; i < 15; i++) b->anim.dimmed[i] = i >= 12 || !st.eligible[i] ? 1 : 0;
                b->anim.next = CARD_ANIM_SHOW_SLOTS;
                st.cursor = 0;
                s->resetPanels(s);
                s->openPanels(s);
                const int32_t n = b->record.playCount;
                s->addSprite(s, PLAYING, 229 * 256, 97 * 256);
                // plays[n] is the entry right after the n recorded plays; the range test guards a
                // full or negative count.
                if (n >= 0 && n < CARD_CHAIN_PLAYS) s->setSpriteCard(s, PLAYING, b->record.plays[n].card);
                // Starts at width 0 so that the scaling on the next line has something to grow
                // from.
                s->sprites[PLAYING].scaleX = 0;
                s->scaleSprite(s, PLAYING, 8, FULL, FULL);
            } else {
                for (int32_t i = 0; i < 15; i++) s->sprites[i].dimmed = i >= 12 || !st.eligible[i] ? 1 : 0;
            }
            st.vars[1] = CARDGAME_getPickTableHeight(b);
            CARDGAME_clearCardInfo(b, s);
            break;
        }
        case 2:
        case 3:
            openRow(b, s, state == 2 ? ROW_PLAYER : ROW_OPPONENT);
            // A pick that cannot be cancelled keeps the cursor an earlier
            // choice left (a hand position, say): it must name a card of
            // the row it opens.
            st.cursor = clampTo(st.cursor, slots(b, state == 2 ? ROW_PLAYER : ROW_OPPONENT));
            break;
        case 6:
            closeInfo(s);
            s->startBlink(s, st.choice);
            SOUND.playSound(MENU_SOUND_CONFIRM);
            break;
        case 7:
        case 8: leaveRow(b, s); break;
        // State 9 is a cancel from an open row, whose info windows must go; state 10 comes from
        // state 12, where no row was opened.
        case 9:
        case 10:
            s->closePanels(s);
            if (state == 9) closeInfo(s);
            b->anim.next = CARD_ANIM_HIDE_SLOTS;
            shrinkPlaying(s);
            break;
        default: break;
    }
}

// One frame of choosing within a side row. Changing rows comes first and returns, so the cursor
// does not also move in that frame; cancel is tested before confirm and wins if both are pressed.
void browsePickRow(CardBattle* b, CardScreen* s, int32_t row) {
    CardStep& st = b->effectStep;
    const int32_t other = row ^ 1;
    // Bit 0 of flags allows the player's row and bit 1 the opponent's. From the player's row,
    // other is 1, the mask is 2 and the button is Up.
    if ((st.flags & (1 << other)) && (moved() & (row == ROW_PLAYER ? BUTTON_UP : BUTTON_DOWN)) && slots(b, other) > 0) {
        st.nextState = row == ROW_PLAYER ? 7 : 8;
        return;
    }
    browseRow(b, s, row);
    CARDGAME_showTableCardInfo(b, s, row);
    if (cancelable(b) && (pressed() & BUTTON_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        st.nextState = 9;
        return;
    }
    // The same number indexes eligible, the sprites and marked: cursor 3 in the opponent's row
    // gives 9.
    const int32_t at = st.cursor + rowOffset(row);
    // A confirm on a card that may not be picked does nothing.
    if ((pressed() & BUTTON_CONFIRM) && at >= 0 && at < 2 * CARD_ROW_USED && st.eligible[at]) {
        st.choice = at;
        st.nextState = 6;
    }
}

}  // namespace

int32_t CARDGAME_getTableHeight(CardBattle* b) { return tableHeight(b); }
int32_t CARDGAME_getPickTableHeight(CardBattle* b) { return tableHeight(b); }

void CARDGAME_moveTableHighlight(CardBattle* b, CardScreen* s, int32_t row, int32_t delta) {
    moveHighlight(b, s, row, delta);
}
void CARDGAME_movePickHighlight(CardBattle* b, CardScreen* s, int32_t row, int32_t delta) {
    moveHighlight(b, s, row, delta);
}

// Only requests state 1; its set-up runs on the first CARDGAME_viewTable call.
void CARDGAME_startViewTable(CardBattle* b, CardScreen*) {
    b->effectStep.state = 0;
    b->effectStep.nextState = 1;
}

// Returns 0 while running and 1 at the end. State 1 waits for the table, 2 to 4 open a row, 5 to 7
// browse it, and 8 to 10 leave it for another opening. Cancel goes through 11 to 15, while an
// empty table goes through the message states 12 to 14 to 15.
int32_t CARDGAME_viewTable(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    const int32_t state = enterRequested(b, s, setUpView);
    switch (state) {
        case 1:
            if (s->panels[0].state != PANEL_OPEN || animatingOrQueued(b)) return 0;
            // The first row shown is the player's, then the opponent's, then the played cards; the
            // message comes up when all three are empty.
            if (slots(b, 0)) st.nextState = 2;
            else if (slots(b, 1)) st.nextState = 4;
            else if (!played(b)) st.nextState = 12;
            else st.nextState = 3;
            return 0;
        case 2:
        case 3:
        case 4:
            if (stepOpenRow(b, s)) st.nextState = (uint8_t)CARDGAME_rowSteps[st.vars[3]];
            return 0;
        case 5:
            // Up aims at the played cards, but opponent cards alone are enough to leave: state 8
            // then skips the empty middle row.
            if ((moved() & BUTTON_UP) && (played(b) || slots(b, 1))) {
                st.nextState = 8;
                return 0;
            }
            browseRow(b, s, ROW_PLAYER);
            CARDGAME_showTableCardInfo(b, s, ROW_PLAYER);
            cancelView(b);
            return 0;
        case 6:
            if ((moved() & BUTTON_DOWN) && (played(b) || slots(b, 0))) {
                st.nextState = 10;
                return 0;
            }
            browseRow(b, s, ROW_OPPONENT);
            CARDGAME_showTableCardInfo(b, s, ROW_OPPONENT);
            cancelView(b);
            return 0;
        case 7:
            if ((moved() & BUTTON_UP) && slots(b, 1)) {
                // State 9 serves both directions, so vars[1] now holds the side to open in place
                // of the table height.
                st.vars[1] = 1;
                st.nextState = 9;
                return 0;
            }
            if ((moved() & BUTTON_DOWN) && slots(b, 0)) {
                st.vars[1] = 0;
                st.nextState = 9;
                return 0;
            }
            browseRow(b, s, ROW_PLAYED);
            cancelView(b);
            CARDGAME_showTableCardInfo(b, s, ROW_PLAYED);
            return 0;
        case 8:
        case 10:
            if (!stepLeaveRow(b)) return 0;
            if (played(b)) {
                // Halves the column, since the played row has about half the places of a side row:
                // cursor 4 becomes 2, then is clamped to the cards really played.
                st.cursor = clampTo(st.cursor / 2, played(b));
                st.nextState = 3;
            } else if (slots(b, state == 8 ? 1 : 0)) {
                // With no played cards the view crosses straight to the other side and keeps the
                // column where that row is long enough.
                st.cursor = clampTo(st.cursor, slots(b, state == 8 ? 1 : 0));
                st.nextState = state == 8 ? 4 : 2;
            }
            return 0;
        case 9:
            if (!stepLeaveRow(b)) return 0;
            // Maps a played card back to a side row: cursor 1 becomes 3, and a row of two cards
            // clamps that to 1.
            st.cursor = clampTo(2 * st.cursor + 1, slots(b, st.vars[1] == 1 ? 1 : 0));
            st.nextState = st.vars[1] == 1 ? 4 : 2;
            return 0;
        case 11:
            if (s->panels[0].state == 0 && !animatingOrQueued(b)) st.nextState = 15;
            return 0;
        case 12:
            if (s->message.state == MESSAGE_OPEN) st.nextState = 13;
            return 0;
        case 13:
            if (pressed() & (BUTTON_CONFIRM | BUTTON_CANCEL)) st.nextState = 14;
            return 0;
        case 14:
            if (s->message.state == 0) st.nextState = 15;
            return 0;
        case 15:
            // The icon states come back only on this normal end.
            for (int32_t side = 0; side < 2; side++) s->panels[side].scale.state = CARDGAME_savedPanelScales[side];
            return 1;
        default: return 0;
    }
}

// Leaves flags and eligible alone, so they must be filled before the first CARDGAME_pickTableCard
// call; an uncancelable pick also takes over the existing cursor.
void CARDGAME_startPickTableCard(CardBattle* b, CardScreen*, int32_t canCancel) {
    b->effectStep.vars[4] = canCancel;
    b->effectStep.state = 0;
    b->effectStep.nextState = 1;
}

// Returns 0 while running, 1 when nothing was picked and 2 with the picked card marked. The path
// is 1, opening (2 or 3), browsing (4 or 5), then 6 and 14 for a pick or 9 and 13 for a cancel; 7
// and 8 change rows. A pick leaves the panels open, as only states 9 and 10 close them.
int32_t CARDGAME_pickTableCard(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    const int32_t state = enterRequested(b, s, setUpPick);
    switch (state) {
        case 1: {
            // An uncancelable pick started no opening, so it has nothing to wait for.
            if (cancelable(b) && (s->panels[0].state != PANEL_OPEN || animatingOrQueued(b))) return 0;
            int32_t next = 12;
            // A flag whose row is empty is cleared. When both rows remain the later test wins, so
            // flags of 3 open the opponent's row first.
            if (st.flags & 1) {
                if (slots(b, 0)) next = 2;
                else st.flags &= (uint8_t)~1;
            }
            if (st.flags & 2) {
                if (slots(b, 1)) next = 3;
                else st.flags &= (uint8_t)~2;
            }
            if (!(st.flags & 3)) {
                next = 12;
                st.vars[3] = 3;
            }
            st.nextState = (uint8_t)next;
            return 0;
        }
        case 2:
        case 3:
            if (stepOpenRow(b, s)) st.nextState = state == 2 ? 4 : 5;
            return 0;
        case 4: browsePickRow(b, s, ROW_PLAYER); return 0;
        case 5: browsePickRow(b, s, ROW_OPPONENT); return 0;
        case 6:
            // The range test guards the sprite access; the pick then waits until the blink started
            // in the set-up has brought the sprite back to state 1.
            if (st.choice < 0 || st.choice >= CARD_SPRITES || s->sprites[st.choice].state != 1) return 0;
            if (!cancelable(b))
                for (int32_t i = 0; i < 15; i++) s->sprites[i].dimmed = 0;
            st.nextState = 14;
            return 0;
        case 7:
        case 8:
            if (!stepLeaveRow(b)) return 0;
            // Keeps the column across the change of row, shortened to the length of the row about
            // to open.
            st.cursor = clampTo(st.cursor, slots(b, state == 7 ? 1 : 0));
            st.nextState = state == 7 ? 3 : 2;
            return 0;
        case 9:
        case 10:
            if (s->panels[0].state == 0 && !animatingOrQueued(b)) st.nextState = 13;
            return 0;
        case 12:
            if (pressed() & BUTTON_CANCEL) {
                SOUND.playSound(MENU_SOUND_CANCEL);
                st.nextState = 10;
            }
            return 0;
        case 13:
            // Nothing was picked: no mark of an earlier step may stand for a
            // choice the steps after this one act on.
            for (int32_t i = 0; i < 15; i++) st.marked[i] = 0;
            return 1;
        case 14:
            // Old marks go first, so the chosen card is the sole mark left when 2 is returned.
            for (int32_t i = 0; i < 15; i++) st.marked[i] = 0;
            if (st.choice >= 0 && st.choice < 15) st.marked[st.choice] = 1;
            return 2;
        default: return 0;
    }
}
