// Resolving a chain, last play first: the table counted, the played card
// shown, its play condition tested, its effect script run step by step (or
// its message shown), the card discarded and the table counted again.
#include "cardgame/card_battle.h"

#include <cstdio>

#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/system.h"
#include "steps_common.h"

namespace {

// NEVER_DISCARDED is compared with a zero-based card id, while windows and the stderr message show
// the id plus one. SCRIPT_LIMIT counts steps run for one card.
enum { SCRIPT_LIMIT = 4096, NEVER_DISCARDED = 13 };
enum : int32_t { SOUND_LIFT = (int32_t)0x8004603C };

// Indexed by PAL shift, then side, then x and y. With the shift, both windows move 12 away from
// the middle: 191 becomes 203 for side 0, and 29 becomes 17 for side 1.
const int16_t PLAYED_CARD_POS[2][2][2] = {{{130, 191}, {130, 29}}, {{130, 203}, {130, 17}}};

// The chain is resolved from its top, so the play in hand is plays[playCount - 1]. A count outside
// 1 to CARD_CHAIN_PLAYS falls back to entry 0, so the reference stays inside the array.
CardPlay& resolving(CardBattle* b) {
    int32_t n = b->record.playCount;
    return b->record.plays[n >= 1 && n <= CARD_CHAIN_PLAYS ? n - 1 : 0];
}

int32_t playIndex(const CardBattle* b) {
    int32_t n = b->record.playCount;
    return n >= 1 && n <= CARD_CHAIN_PLAYS ? n - 1 : 0;
}

// Plays hold slot numbers, and b->cards turns a slot into a card id. A slot outside the table
// gives -1, which callers adding one show as 0.
int32_t cardId(const CardBattle* b, int32_t slot) { return slot >= 0 && slot < CARD_ID_TABLE ? b->cards[slot] : -1; }

// Clears the sub-step and its timer along with the change. States 4 and 5 both count through
// subState from 0, so they must be entered this way; a plain write to resolveState leaves the old
// values in place.
void toState(CardBattle* b, int32_t state) {
    b->resolveState = (uint8_t)state;
    b->subTime = 0;
    b->subState = 0;
}

// The next byte of the resolving card's script, or the script's end.
void runCardEffects(CardBattle* b, CardScreen* s) {
    CardPlay& play = resolving(b);
    const int32_t op = CARDGAME_getEffectField(cardId(b, play.card), 4, b->effectPos);
    // An op of 0 ends the script. The count goes up before the test, so step 4096 still runs and
    // the next one is refused. Steps are counted apart from effectPos, so the limit does not
    // depend on where in the script the card stands.
    if (op && ++b->scriptOps > SCRIPT_LIMIT) {
        // Static, so the message is printed once per program run, not once per card.
        static bool told = false;
        if (!told) fprintf(stderr, "cardgame: card %d's effect ran %d steps without ending; it is cut off\n",
                           cardId(b, play.card) + 1, SCRIPT_LIMIT);
        told = true;
    } else if (op) {
        CARDGAME_runStep(b, op);
        b->effectPos++;
        return;
    }
    // The script's end and the cut-off both arrive here. With three plays in the chain, plays[1]
    // loses its mark: the one directly beneath the resolving card and the next to resolve.
    if (b->record.playCount > 1) b->record.plays[b->record.playCount - 2].mark = 0;
    const int32_t index = playIndex(b);
    for (int32_t i = 0; i < 2 * CARD_ROW_USED; i++) s->sprites[i].marks[index] = 0;
    toState(b, 10);
}

// The play is looked up before the count drops, since resolving() depends on playCount. With
// prevDiscarded set, the play beneath leaves the chain too: a count of 3 becomes 1. The count is
// held at 0 if it would go below.
void discardPlayedCard(CardBattle* b) {
    CardPlay& play = resolving(b);
    if (cardId(b, play.card) != NEVER_DISCARDED) {
        CARDGAME_appendToDiscards(&b->sides[play.side & 1].pile, play.card);
    }
    b->record.playCount = (int8_t)(b->record.playCount - (b->prevDiscarded ? 2 : 1));
    if (b->record.playCount < 0) b->record.playCount = 0;
}

}  // namespace

// The first call only starts the opening and returns 0. Later calls poll until panel 0 reaches
// state 2 and the slot animation has ended. subState must be 0 on entry.
int32_t CARDGAME_stepShowPanels(CardBattle* b, CardBattleItems* items) {
    CardScreen* s = items->screen;
    if (b->subState == 0) {
        b->anim.dimAll = 1;
        b->anim.next = CARD_ANIM_SHOW_SLOTS;
        s->openPanels(s);
        b->subState++;
        return 0;
    }
    return s->panels[0].state == 2 && b->anim.current == CARD_ANIM_NONE;
}

// Returns nonzero once the card has been shown, enlarged, blinked and shrunk away. Time is added
// before the switch, so each stage clears subTime when it hands over to the next.
int32_t CARDGAME_showPlayedCard(CardBattle* b, CardBattleItems* items) {
    CardScreen* s = items->screen;
    const CardPlay& play = resolving(b);
    const int32_t sprite = 12 + playIndex(b);
    b->subTime += CARDGAME_elapsed();
    switch (b->subState) {
        case 0: {
            const int16_t* at = PLAYED_CARD_POS[SHIFT_PAL_SCREEN ? 1 : 0][play.side & 1];
            s->openWindow(s, 2, 1, cardId(b, play.card) + 1, at[0], at[1]);
            for (int i = 0; i < 15; i++) s->sprites[i].moving = 0;
            b->subState = 1;
            b->subTime = 0;
            return 0;
        }
        case 1:
            // Holding confirm cuts the display short: past 20 frames the timer jumps to 35, which
            // passes the test below in the same call.
            if (b->subTime > 20 && (PAD.getHeld(0) & BUTTON_CONFIRM)) b->subTime = 35;
            if (b->subTime > 34) {
                s->closeWindow(s, 2);
                s->scaleSprite(s, sprite, 8, FULL * 5 / 4, FULL * 5 / 4);
                s->closeGauge(s, playIndex(b));
                SOUND.playSound(SOUND_LIFT);
                b->subState = 2;
                b->subTime = 0;
            }
            return 0;
        case 2:
            if (b->subTime > 7) {
                s->startBlink(s, sprite);
                b->subState = 3;
                b->subTime = 0;
            }
            return 0;
        case 3:
            if (b->subTime > 14) {
                s->scaleSprite(s, sprite, 4, 0, 0);
                SOUND.playSound(SOUND_LIFT);
                // There is no stage 4; 5 lands in the default branch, which waits out the shrink
                // and reports the end.
                b->subState = 5;
                b->subTime = 0;
            }
            return 0;
        default:
            return b->subTime > 14;
    }
}

// Called repeatedly until it returns 1, doing one small piece of work per call. It does not put
// resolveState back to 0 at the end, so that has to be done before the next card is resolved.
int32_t CARDGAME_resolveCard(CardBattle* b, CardBattleItems* items) {
    CardScreen* s = items->screen;
    switch (b->resolveState) {
        case 0:
            if (CARDGAME_setAllCountingValues(b)) {
                CARDGAME_runStep(b, 93);
                b->resolveState = 1;
            } else {
                b->resolveState = 3;
            }
            return 0;
        case 1:
            CARDGAME_runStep(b, 76);
            b->resolveState = 2;
            return 0;
        case 2:
            CARDGAME_runStep(b, 90);
            b->resolveState = 3;
            return 0;
        case 3:
            if (s->panels[0].state != 0) {
                toState(b, 5);
                b->prevDiscarded = 0;
            } else {
                toState(b, 4);
            }
            return 0;
        case 4:
            if (CARDGAME_stepShowPanels(b, items)) {
                toState(b, 5);
                b->prevDiscarded = 0;
            }
            return 0;
        case 5:
            if (CARDGAME_showPlayedCard(b, items)) toState(b, 6);
            return 0;
        case 6: {
            const CardPlay& play = resolving(b);
            const int32_t id = cardId(b, play.card);
            // A nonzero result means the card may not take effect: its message is shown and states
            // 8 and 9 lead straight to the discard. Zero starts the script from its first byte
            // with a fresh step count.
            if (CARDGAME_checkPlayCondition(b, s, CARDGAME_getEffectField(id, 1, 0))) {
                s->openMessage(s, CARDGAME_getEffectField(id, 2, 0), 0, 1, 1);
                b->resolveState = 8;
            } else {
                b->effectPos = 0;
                b->scriptOps = 0;
                b->resolveState = 7;
            }
            return 0;
        }
        case 7: runCardEffects(b, s); return 0;
        case 8:
            if (s->message.state == 2 && (PAD.getPressed(0) & (BUTTON_CONFIRM | BUTTON_CANCEL))) {
                s->closeMessage(s);
                b->resolveState = 9;
            }
            return 0;
        case 9:
            if (s->message.state == 0) b->resolveState = 12;
            return 0;
        case 10:
            CARDGAME_runStep(b, 90);
            b->resolveState = 11;
            return 0;
        case 11: b->resolveState = 12; return 0;
        case 12:
            discardPlayedCard(b);
            toState(b, 13);
            return 0;
        case 13:
            CARDGAME_showPanelValues(b, items);
            b->resolveState = 14;
            return 0;
        case 14:
            // The same count as in state 0, now with the card gone. If nothing needs showing the
            // card is finished at once; otherwise steps 93, 76 and 90 run again on separate calls
            // first.
            if (!CARDGAME_setAllCountingValues(b)) return 1;
            CARDGAME_runStep(b, 93);
            b->resolveState = 15;
            return 0;
        case 15:
            CARDGAME_runStep(b, 76);
            b->resolveState = 16;
            return 0;
        case 16:
            CARDGAME_runStep(b, 90);
            b->resolveState = 17;
            return 0;
        default:
            return 1;
    }
}
