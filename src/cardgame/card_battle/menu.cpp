// The battle menu the player opens from a card choice: look through the hand,
// the table or the discards, close it (the interrupted choice goes on), or
// quit the match as lost.
#include "cardgame/card_battle.h"

#include "engine/pad.h"
#include "engine/sound.h"
#include "pc/state_scope.h"
#include "steps_common.h"

// Runs the battle menu one step per call, as a state machine on the record's menuState. It returns
// 0 while busy, 1 when the interrupted choice can go on and 2 when quitting is confirmed. The
// input handlers pick a row or an answer and start the closing; the result is acted on once the
// window's state is back to 0. The menu reuses effectStep and the message window for itself, so
// both are saved on opening and put back on closing.
PC_SCOPE_DATA(cardgame) CardMessageWindow CARDGAME_savedScreenState;

namespace {

enum { ROWS = 5, ROW_CLOSE = 3, QUIT_MESSAGE = 44 };
enum {
    M_OPENING = 2,
    M_INPUT = 3,
    M_CLOSING = 4,
    M_HAND = 5,
    M_TABLE = 6,
    M_DISCARDS = 7,
    M_QUIT_OPENING = 8,
    M_QUIT_INPUT = 9,
    M_QUIT_CLOSING = 10,
    // States 11 to 13 follow the hand, table and discard views and 14 follows a declined quit. All
    // four reopen the menu on the row it was left on.
    M_BACK_FIRST = 11,
    M_BACK_LAST = 14,
    M_CLOSE = 15,
};

void runStep(CardBattle* b, int32_t step) {
    b->effectStep.next = (uint8_t)step;
    b->run = CARD_RUN_STEP;
}

void readMenu(CardRecord& r, CardScreen* s) {
    const uint16_t pressed = PAD.getPressed(0), moved = pressed | PAD.getRepeated(0);
    if (moved & BUTTON_UP) {
        r.menuCursor = (uint8_t)(r.menuCursor == 0 ? ROWS - 1 : r.menuCursor - 1);
        SOUND.playSound(MENU_SOUND_CURSOR);
    } else if (moved & BUTTON_DOWN) {
        r.menuCursor = (uint8_t)((r.menuCursor + 1) % ROWS);
        SOUND.playSound(MENU_SOUND_CURSOR);
    }
    // Tested after the movement, so a press of both in one frame confirms the row just moved to.
    if (pressed & BUTTON_CONFIRM) {
        s->confirmMenu(s);
        r.menuState = M_CLOSING;
    } else if (pressed & BUTTON_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        s->closeMenu(s);
        // Cancelling counts as choosing the close row: M_CLOSING reads the cursor, which may stand
        // on another row.
        r.menuCursor = ROW_CLOSE;
        r.menuState = M_CLOSING;
    }
    s->setMenuRow(s, r.menuCursor);
}

void setChoice(CardBattle* b, CardScreen* s, int32_t choice) {
    if (b->effectStep.choice != choice) SOUND.playSound(MENU_SOUND_CURSOR);
    b->effectStep.choice = choice;
    s->setMessageChoice(s, choice);
}

void readQuit(CardBattle* b, CardScreen* s) {
    const uint16_t pressed = PAD.getPressed(0), moved = pressed | PAD.getRepeated(0);
    // Confirm comes before movement here, so it takes the answer already shown.
    if (pressed & BUTTON_CONFIRM) {
        s->confirmMessage(s);
        b->record.menuState = M_QUIT_CLOSING;
    } else if (moved & BUTTON_UP) {
        setChoice(b, s, 0);
    } else if (moved & BUTTON_DOWN) {
        setChoice(b, s, 1);
    } else if (pressed & BUTTON_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        // Cancel answers 1, which reopens the menu; only answer 0 ends the match.
        b->effectStep.choice = 1;
        s->setMessageChoice(s, 1);
        s->confirmMessage(s);
        b->record.menuState = M_QUIT_CLOSING;
    }
}

}  // namespace

int32_t CARDGAME_runBattleMenu(CardBattle* b, CardBattleItems* items) {
    CardScreen* s = items->screen;
    if (!s) return 1;  // nothing to show a menu on: the choice goes on
    CardRecord& r = b->record;
    switch (r.menuState) {
        case M_OPENING:
            if (s->menuState == 2) r.menuState = M_INPUT;
            return 0;
        case M_INPUT: readMenu(r, s); return 0;
        case M_CLOSING:
            if (s->menuState != 0) return 0;
            switch (r.menuCursor) {
                case 0: r.menuState = M_HAND; break;
                case 1: r.menuState = M_TABLE; break;
                case 2: r.menuState = M_DISCARDS; break;
                case ROW_CLOSE: r.menuState = M_CLOSE; break;
                default:
                    b->effectStep.choice = 0;
                    s->openMessage(s, QUIT_MESSAGE, 1, 0, 1);
                    r.menuState = M_QUIT_OPENING;
                    break;
            }
            return 0;
        // The back state is set along with the step, so the next menu call reopens the menu
        // instead of starting the view again.
        case M_HAND: runStep(b, 155), r.menuState = M_BACK_FIRST; return 0;
        case M_TABLE: runStep(b, 168), r.menuState = M_BACK_FIRST + 1; return 0;
        case M_DISCARDS: runStep(b, 156), r.menuState = M_BACK_FIRST + 2; return 0;
        case M_QUIT_OPENING:
            if (s->message.state == 2) r.menuState = M_QUIT_INPUT;
            return 0;
        case M_QUIT_INPUT: readQuit(b, s); return 0;
        case M_QUIT_CLOSING:
            if (s->message.state != 0) return 0;
            if (b->effectStep.choice == 0) return 2;
            r.menuState = M_BACK_LAST;
            return 0;
        case M_CLOSE:
            b->effectStep = b->savedStep;
            s->message = CARDGAME_savedScreenState;
            // With state 0 the next call falls through to the opening code below and saves afresh.
            r.menuState = 0;
            return 1;
        default:
            // Nothing is saved again here: effectStep now holds the viewing step or the quit
            // answer, and saving it would lose the interrupted choice.
            if (r.menuState >= M_BACK_FIRST && r.menuState <= M_BACK_LAST) {
                s->openMenu(s, r.menuCursor);
                r.menuState = M_OPENING;
                return 0;
            }
            // 0, 1 and anything above 15: open.
            b->savedStep = b->effectStep;
            r.menuCursor = 0;
            CARDGAME_savedScreenState = s->message;
            s->openMenu(s, 0);
            r.menuState = M_OPENING;
            return 0;
    }
}
