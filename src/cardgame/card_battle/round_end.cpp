// Scoring at the round's end: card sets on each row add their bonus, a kept
// card swaps the totals, both sides attack, the higher HP total wins the
// round (a tie goes to the opponent), two round wins end the match.
#include "cardgame/card_battle.h"

#include <utility>

#include "engine/card_drawer.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "steps_common.h"

// Finds the next set of three or more equal cards in a row, searching from position start in
// sorted order. It marks the members in eligible, puts the set's combo card in vars[4], and
// returns the position to continue from, or -1 if there is none. CARDGAME_showSlotTotal reads both
// results.
int32_t CARDGAME_findCardSet(CardBattle* b, int32_t side, int32_t start) {
    const CardPlayer& row = b->players[side & 1];
    int32_t n = row.slotCount < CARD_ROW_USED ? row.slotCount : (int32_t)CARD_ROW_USED;
    CardSortEntry pairs[CARD_ROW_USED];
    for (int32_t i = 0; i < n; i++) {
        int16_t slot = row.slots[i].card;
        // The place in the row travels with the card id, so that after sorting the members can
        // still be marked by their real places.
        pairs[i] = CardSortEntry{(int16_t)i, slot >= 0 && slot < CARD_ID_TABLE ? b->cards[slot] : (int16_t)-1};
    }
    for (int32_t i = 0; i + 1 < n; i++)
        for (int32_t j = i + 1; j < n; j++)
            if (pairs[i].card > pairs[j].card) std::swap(pairs[i], pairs[j]);
    // count holds equal neighbours, not cards, so 2 means three cards. Sorted ids 7, 7, 7, 9 give
    // count 2 at i = 2, where the run breaks; places 0 to 2 of the sorted list are marked and 3 is
    // returned.
    int32_t count = 0, combo = 0, i = start < 0 ? 0 : start;
    for (; i < n - 1; i++) {
        const CardImage* card = CARDGAME_cardOfSlot(b->cards, row.slots[pairs[i].slot].card);
        if (card && card->comboCard != 0 && pairs[i + 1].card == pairs[i].card) {
            combo = card->comboCard;
            count++;
        } else if (count > 1) {
            break;
        } else {
            count = 0;
        }
    }
    // A lone pair leaves count at 1 and is no set. A run that reaches the row's end leaves the
    // loop with i on its last card, so the range below holds for both ways out.
    if (count <= 1) return -1;
    for (int32_t k = 0; k < n; k++) b->effectStep.eligible[k] = 0;
    for (int32_t k = i - count; k <= i; k++) b->effectStep.eligible[pairs[k].slot] = 1;
    b->effectStep.vars[4] = combo;
    return i + 1;
}

namespace {

enum { WIN_FRAMES = 50 };
enum : int32_t { SOUND_WIN = 0x9C0002 };

bool confirmOrCancel() { return (PAD.getPressed(0) & (BUTTON_CONFIRM | BUTTON_CANCEL)) != 0; }

bool tie(const CardBattle* b) { return b->sides[0].pile.hpTotal == b->sides[1].pile.hpTotal; }

// Clears phaseTime as well. Step 1 needs that because it uses phaseTime as a search position, and
// step 11 because it starts its sound and fader at time 0. Plain writes to phaseStep keep the old
// time.
void toStep(CardBattle* b, int32_t step) {
    b->phaseStep = (uint8_t)step;
    b->phaseTime = 0;
}

// The winner's wins flicker, then count one up; the result is announced.
void countRoundWin(CardBattle* b, CardBattleItems* items) {
    CardScreen* s = items->screen;
    const int32_t winner = b->roundWinner & 1;
    const int32_t w = b->sides[winner].pile.wins;
    if (b->phaseTime == 0) {
        SOUND.playSound(SOUND_WIN);
        if (CardFader* f = CARDGAME_replaceFader(items, 1)) {
            f->setColor(f, 128, 128, 128);
            f->start(f, 0, 0, 0, 10, 1);
        }
    }
    // The lowest bit of the timer switches the panel between w and w + 1, which makes the flicker.
    s->panels[winner].wins = w + (b->phaseTime & 1);
    b->phaseTime += CARDGAME_elapsed();
    if (b->phaseTime <= WIN_FRAMES) return;
    s->panels[winner].wins = w + 1;
    b->sides[winner].pile.wins = (uint8_t)(w + 1);
    b->phaseStep = 12;
    if (winner == 0) s->openWindow(s, 5, 5, 16, 0, 110);
    else if (!tie(b)) s->openWindow(s, 5, 5, 17, 0, 110);
    else s->openMessage(s, 18, 0, 0, 1);
}

// The result is shown in window 5, or for a tie in the message window.
bool resultByMessage(const CardBattle* b) { return b->roundWinner == 1 && tie(b); }

}  // namespace

// Returns 0 while running, 1 when the round is over and another follows, and 2 when the match is
// over. Step numbers are not in running order: 2 leads to 8 and 9, then back to 3 when both rows
// hold cards.
int32_t CARDGAME_endRound(CardBattle* b, CardBattleItems* items) {
    CardScreen* s = items->screen;
    CardPile& mine = b->sides[0].pile;
    CardPile& theirs = b->sides[1].pile;
    switch (b->phaseStep) {
        case 0:
            if (s->panels[0].state == 2 && b->anim.current == CARD_ANIM_NONE) toStep(b, 1);
            return 0;
        case 1:
        case 2: {
            const int32_t side = b->phaseStep - 1;
            // phaseTime serves here as the place where the search resumes. Each set found runs its
            // step and stays in this state, so a row with two sets is visited three times: two
            // hits, then -1, which clears the position for the other side.
            b->phaseTime = CARDGAME_findCardSet(b, side, b->phaseTime);
            if (b->phaseTime >= 0) {
                CARDGAME_runStep(b, 25 + side);
            } else {
                b->phaseTime = 0;
                b->phaseStep = side == 0 ? 2 : 8;
            }
            return 0;
        }
        case 8:
            // One run of step 27 per call, until keptCount is used up. A zero keptCard skips them
            // all.
            if (b->keptCard && b->keptCount) {
                CARDGAME_runStep(b, 27);
                b->keptCount--;
            } else {
                b->phaseStep = 9;
            }
            return 0;
        case 9: {
            const int32_t rows[2] = {b->players[0].slotCount, b->players[1].slotCount};
            if (rows[0] && rows[1]) {
                b->phaseStep = 3;
                s->openWindow(s, 5, 5, 13, 0, 110);
                return 0;
            }
            // With an empty row there are no attacks, and the totals decide as they stand. Equal
            // totals go to side 1.
            b->roundWinner = theirs.hpTotal >= mine.hpTotal ? 1 : 0;
            // Step 10 is used only when the winner's row is empty and the loser's is not. With
            // rows of 0 and 3 cards and totals of 10 to 8, side 0 wins and goes through step 10;
            // with both rows empty it is passed over.
            if (!rows[b->roundWinner] && rows[b->roundWinner ^ 1]) toStep(b, 10);
            else toStep(b, 11);
            return 0;
        }
        case 3:
            if (s->windows[5].state == 2) b->phaseStep = 4;
            return 0;
        case 4:
            if (!confirmOrCancel()) return 0;
            s->closeWindow(s, 5);
            b->phaseStep = 5;
            return 0;
        case 5:
            if (s->windows[5].state == 0) b->phaseStep = 6;
            return 0;
        case 6:
            CARDGAME_runStep(b, 21);
            b->phaseStep = 7;
            return 0;
        case 7:
            CARDGAME_runStep(b, 22);
            toStep(b, 10);
            return 0;
        case 10:
            // Decided from the totals after the attacks of steps 6 and 7. A tie fails the strict
            // comparison and counts for side 1.
            if (mine.hpTotal > theirs.hpTotal) {
                b->roundWinner = 0;
                CARDGAME_runStep(b, 24);
            } else {
                b->roundWinner = 1;
                CARDGAME_runStep(b, 23);
            }
            toStep(b, 11);
            return 0;
        case 11: countRoundWin(b, items); return 0;
        case 12:
            if (resultByMessage(b) ? s->message.state == 2 : s->windows[5].state == 2) b->phaseStep = 13;
            return 0;
        case 13:
            if (!confirmOrCancel()) return 0;
            if (resultByMessage(b)) s->closeMessage(s);
            else s->closeWindow(s, 5);
            b->phaseStep = 14;
            return 0;
        case 14:
            if (s->message.state != 0 || s->windows[5].state != 0) return 0;
            s->openMessage(s, 19, 0, 0, 1);
            b->phaseStep = 15;
            return 0;
        case 15:
            if (s->message.state == 2) b->phaseStep = 16;
            return 0;
        case 16:
            if (!confirmOrCancel()) return 0;
            s->closeMessage(s);
            b->phaseStep = 17;
            return 0;
        case 17:
            if (s->message.state != 0) return 0;
            // Two wins end the match. Below that on both sides, step 18 runs the closing step for
            // the round's winner and the function ends with 1.
            if (mine.wins >= 2) {
                SOUND.playSound(CARD_WIN_TUNE);
                s->openWindow(s, 5, 5, 21, 0, 110);
                b->playerLost = 0;
                b->phaseStep = 19;
            } else if (theirs.wins < 2) {
                b->phaseStep = 18;
            } else {
                s->openWindow(s, 5, 5, 22, 0, 110);
                b->playerLost = 1;
                b->phaseStep = 19;
            }
            return 0;
        case 18:
            CARDGAME_runStep(b, b->roundWinner == 1 ? 29 : 28);
            b->phaseStep = 26;
            return 0;
        case 19:
            if (s->windows[5].state == 2) b->phaseStep = 20;
            return 0;
        case 20:
            if (!confirmOrCancel()) return 0;
            // The side that just won the round is the one that reached two wins. A loss ends here
            // with window 5 still open; a win closes it, hides the panels and shows the prize
            // message first.
            if (b->roundWinner == 1) {
                b->phaseStep = 25;
            } else {
                s->closeWindow(s, 5);
                b->phaseStep = 21;
                b->subState = 0;
            }
            return 0;
        case 21:
            // The order of the test matters: the panels do not start to hide until window 5 has
            // closed.
            if (s->windows[5].state != 0 || !CARDGAME_stepHidePanels(b, items)) return 0;
            s->openMessage(s, b->prize, 0, 0, 3);
            b->phaseStep = 22;
            return 0;
        case 22:
            if (s->message.state == 2) b->phaseStep = 23;
            return 0;
        case 23:
            if (confirmOrCancel()) b->phaseStep = 25;
            return 0;
        case 25: return 2;
        case 26: return 1;
        default: return 0;
    }
}
