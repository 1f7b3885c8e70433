// The match flow: each frame runs the step machine, the resolve of a chain,
// the battle menu or the phase; the phases of a round with a message between
// each two; the first pick, the deal, the put-out, and the turn loop in which
// both sides play chains of up to three cards.
#include "cardgame/card_battle.h"

#include "engine/pad.h"
#include "engine/sound.h"
#include "steps_common.h"

namespace {

// Advances the match a little on each call, keeping all waits as numbers in CardBattle so that
// nothing here blocks. CARDGAME_runBattle picks the mode from run; in phase mode CARDGAME_runPhase
// applies a pending nextPhase, runs the phase and notes what follows. Questions and messages go to
// CARDGAME_runStep, after which the function returns and a later call reads record.answer or
// effectStep.choice. During plays record.turnState drives CARDGAME_playRounds, while starter,
// turnSide and playCount settle whose card comes next. A result of 1 from CARDGAME_runBattle
// signals the end of the battle.
enum { PASS_FRAMES = 20, MESSAGE_ROWS = 10 };
enum : int32_t { SOUND_PASS = 0x40019 };

// Values of record.turnState. 5 and 7 have no name but are valid: CARDGAME_playRounds treats them
// like T_PICK and T_TAKE. T_START is handled by the default case there. Some jumps read their
// target from CARDGAME_turnStates, so renumbering these means changing that table as well.
enum {
    T_START = 0,
    T_PLAY = 1,
    T_ASK = 2,
    T_COMPUTER = 3,
    T_PICK = 4,
    T_TAKE = 6,
    T_PLAY_PLAYER = 8,
    T_PLAY_COMPUTER = 9,
    T_MADE = 10,
    T_PASSED = 11,
    T_RESOLVE = 12,
    T_RESOLVED = 13,
    T_NEXT_TURN = 14,
    T_PHASE_OVER = 15,
    T_PANELS = 16,
    T_PROMPT = 17,
    T_PROMPT_CLOSING = 18,
};

bool confirmOrCancel() { return (PAD.getPressed(0) & (BUTTON_CONFIRM | BUTTON_CANCEL)) != 0; }

// The card count travels in the upper 16 bits of the third argument, so 5 cards are passed as
// 0x50000. A negative count becomes 0 before the shift.
void sortPlayerHand(CardBattle* b) {
    CardPile& p = pileOf(b, 0);
    b->sortCards(b, p.hand, (p.handCount < 0 ? 0 : p.handCount) << 16, 0);
}

void showHandCounts(CardBattle* b, CardScreen* s) {
    for (int32_t side = 0; side < 2; side++) s->setPanelValue(s, side, CARD_PANEL_HAND, pileOf(b, side).handCount);
}

// Run when the plays of a phase begin and after each chain, so that a mark set by playComputerTurn
// does not carry over into the next chain.
void clearMarks(CardRecord& r) {
    for (CardPlay& p : r.plays) p.mark = 0;
}

// Both callers get here with an empty chain; declining once cards are down leads to T_RESOLVE
// instead. T_PASSED lowers waitTime by one per call, so the turn moves on after 20 calls.
// T_NEXT_TURN reads passes to see whether both sides have passed in a row.
void pass(CardBattle* b, CardScreen* s, int32_t side) {
    CardRecord& r = b->record;
    r.turnState = T_PASSED;
    r.waitTime = PASS_FRAMES;
    r.passes++;
    SOUND.playSound(SOUND_PASS);
    s->openPanelIcon(s, side);
}

// A condition that is a question: 112-151 (the conditions of the game's
// cards and the steps they lead to).
bool isQuestion(int32_t id) { return id >= 112 && id <= 151; }

void startPlay(CardBattle* b, CardScreen* s) {
    CardRecord& r = b->record;
    if (r.playCount >= CARD_CHAIN_PLAYS) {
        r.turnState = T_RESOLVE;
    } else {
        // The starter makes plays 0 and 2 of a chain and the other side play 1. With starter 1 the
        // order is computer, player, computer, which matches turnSide being flipped in T_MADE.
        const bool starterActs = r.playCount != 1;
        const int32_t acting = starterActs ? r.starter : r.starter ^ 1;
        r.turnState = acting == 1 ? T_COMPUTER : T_ASK;
    }
    // A played card breaks a run of passes. The count is cleared here, after the play, because the
    // turn functions still test it to update the pass display of the panels.
    if (r.playCount) r.passes = 0;
    // -1 stands for not asked yet, 0 for a refusal and anything else for acceptance. Without this
    // reset the next turn would take the previous answer as its own.
    r.answer = -1;
    showHandCounts(b, s);
}

// One decision takes two passes through this function: the first sorts the hand and starts the
// question, the second acts on the answer. Refusing resolves the chain if it holds a card and
// counts as a pass if it is empty.
void playPlayerTurn(CardBattle* b, CardScreen* s) {
    CardRecord& r = b->record;
    if (r.answer == -1) {
        sortPlayerHand(b);
        CARDGAME_runStep(b, 152);
        return;
    }
    if (r.answer) {
        // CARDGAME_turnStates is read as pairs with one entry per side. Offset 2 is used here and
        // when a taken card is refused, 4 and 6 follow an accepted pick and take, and 0 follows a
        // cancelled pick.
        r.turnState = CARDGAME_turnStates[(r.turnSide & 1) + 2];
        r.answer = -1;
        if (r.passes) s->panels[1].scale.state = 0;
    } else if (r.playCount) {
        r.turnState = T_RESOLVE;
    } else {
        pass(b, s, 0);
    }
}

// The computer decides within one call and goes straight to T_PLAY_COMPUTER, without the pick and
// take states the player's turn passes through. If no card is picked, a running chain is resolved
// and an empty one is passed.
void playComputerTurn(CardBattle* b, CardScreen* s) {
    CardRecord& r = b->record;
    CARDGAME_sortOpponentHand(b);
    if (!CARDGAME_pickComputerCard(b, s)) {
        if (r.playCount) r.turnState = T_RESOLVE;
        else pass(b, s, 1);
        return;
    }
    const int32_t condition = CARDGAME_takeFlaggedCard(b);
    // These two conditions mark the play just before this one, so they need a card already in the
    // chain. With playCount 1 that sets marked[12] and plays[0].mark; with playCount 2 it sets
    // marked[13] and plays[1].mark.
    if ((condition == 131 || condition == 132) && r.playCount > 0) {
        for (int i = 0; i < 15; i++) b->effectStep.marked[i] = 0;
        b->effectStep.marked[11 + r.playCount] = 1;
        r.plays[r.playCount - 1].mark = 1;
    }
    if (r.passes) {
        SOUND.playSound(SOUND_PASS);
        s->closePanelIcon(s, 0);
    }
    r.turnState = T_PLAY_COMPUTER;
    CARDGAME_flagTargetSlots(b, s);
}

void pickCard(CardBattle* b, CardScreen* s) {
    CardRecord& r = b->record;
    if (r.answer == -1) {
        CARDGAME_runStep(b, 153);
        return;
    }
    if (r.answer) {
        r.turnState = CARDGAME_turnStates[(r.turnSide & 1) + 4];
    } else {
        r.turnState = CARDGAME_turnStates[r.turnSide & 1];
        // Reverses the change playPlayerTurn made to this panel when passes was set, since
        // cancelling the pick leads back to an earlier state of the same turn.
        if (r.passes) s->panels[1].scale.state = 2;
    }
    r.answer = -1;
}

// The first call takes the flagged card and asks its question if it has one; the next call acts on
// the answer. An accepted answer stays in place until startPlay clears it, while a refused one is
// cleared here so that the question can be asked again.
void takePickedCard(CardBattle* b) {
    CardRecord& r = b->record;
    if (r.answer == -1) {
        const int32_t condition = CARDGAME_takeFlaggedCard(b);
        // A card without a question (an added card without an effect, or a
        // condition no question step has) is played without asking.
        if (isQuestion(condition)) CARDGAME_runStep(b, condition);
        else r.answer = 1;
        return;
    }
    if (r.answer) {
        r.turnState = CARDGAME_turnStates[(r.turnSide & 1) + 6];
        return;
    }
    CardPile& p = pileOf(b, r.turnSide);
    // By now the card is in the current play slot and out of the hand, so refusing has to put it
    // back. playCount is checked first because it indexes plays.
    if (r.playCount >= 0 && r.playCount < CARD_CHAIN_PLAYS) CARDGAME_appendToHand(&p, r.plays[r.playCount].card);
    sortPlayerHand(b);
    r.turnState = CARDGAME_turnStates[(r.turnSide & 1) + 2];
    r.answer = -1;
}

int32_t endOfPhase(CardBattle* b, CardBattleItems* items) {
    CardScreen* s = items->screen;
    // subState is still 0 on the first call, which T_NEXT_TURN ensures before it enters
    // T_PHASE_OVER.
    if (b->subState == 0) {
        s->closePanelIcon(s, 0);
        s->closePanelIcon(s, 1);
    }
    return CARDGAME_stepHidePanels(b, items);
}

// Prepares the new phase before it runs for the first time. The phase being left is kept in
// prevPhase, which CARDGAME_startBattleMessage uses to look up what comes next. Clearing nextPhase
// stops the preparation from being repeated on the next call, and 0 therefore cannot be requested
// as a phase.
void enterPhase(CardBattle* b, CardBattleItems* items, int32_t phase) {
    switch (phase) {
        case CARD_PHASE_FADE_IN:
        case CARD_PHASE_CHOOSE_DECK:
            b->phaseStep = 0;
            b->phaseTime = 0;
            break;
        case CARD_PHASE_FIRST_PICK:
        case CARD_PHASE_DEAL:
        case CARD_PHASE_PUT_OUT: b->phaseStep = 0; break;
        case CARD_PHASE_PLAYS_BEFORE:
        case CARD_PHASE_PLAYS_AFTER: CARDGAME_prepareTurn(b, items); break;
        case CARD_PHASE_END_ROUND: CARDGAME_openPanelsPhase(b, items); break;
        case CARD_PHASE_NEXT_ROUND: CARDGAME_startNextRound(b, items); break;
        default: break;
    }
    b->prevPhase = b->phase;
    b->phase = (uint8_t)phase;
    b->nextPhase = 0;
}

}  // namespace

int32_t CARDGAME_runBattle(CardBattle* b, CardBattleItems* items) {
    CARDGAME_resetSpriteFlags(b);
    CARDGAME_updateCardAnims(b, items);
    CARDGAME_startStepFade(b, items);
    switch (b->run) {
        case CARD_RUN_STEP: CARDGAME_runEffectStep(b, items->screen); return 0;
        case CARD_RUN_RESOLVE:
            // The phase resumes on the following call, where playRounds finds T_RESOLVED.
            if (CARDGAME_resolveCard(b, items)) b->run = CARD_RUN_PHASE;
            return 0;
        case CARD_RUN_MENU:
            switch (CARDGAME_runBattleMenu(b, items)) {
                // Returning from the menu continues the step that opened it, such as a hand pick
                // waiting in its state 12.
                case 1: b->run = CARD_RUN_STEP; return 0;
                case 2: return 1;
                default: return 0;
            }
        case CARD_RUN_PHASE: return CARDGAME_runPhase(b, items);
        default: return 0;
    }
}

// A phase reports that it is done by leaving a value in nextPhase, which is applied at the top of
// the next call, so a new phase is prepared and run in the same call. Most phases go through
// CARD_PHASE_MESSAGE, whose table row names the real successor.
int32_t CARDGAME_runPhase(CardBattle* b, CardBattleItems* items) {
    CardScreen* s = items->screen;
    if (b->nextPhase) enterPhase(b, items, b->nextPhase);
    switch (b->phase) {
        case CARD_PHASE_FADE_IN:
            if (b->phaseStep == 0) {
                s->fadeState = 1;
                b->phaseStep = 1;
            } else if (s->fadeState == 2) {
                b->nextPhase = CARD_PHASE_MESSAGE;
            }
            return 0;
        case CARD_PHASE_CHOOSE_DECK:
            if (CARDGAME_chooseDeck(b, items)) b->nextPhase = CARD_PHASE_MESSAGE;
            return 0;
        case CARD_PHASE_FIRST_PICK:
            if (CARDGAME_runFirstPick(b, items)) b->nextPhase = CARD_PHASE_MESSAGE;
            return 0;
        case CARD_PHASE_DEAL:
            switch (CARDGAME_runStartStep(b, items)) {
                case 1: b->nextPhase = CARD_PHASE_MESSAGE; return 0;
                case 2: return 1;
                default: return 0;
            }
        case CARD_PHASE_PLAYS_BEFORE:
        case CARD_PHASE_PLAYS_AFTER:
            if (CARDGAME_playRounds(b, items)) b->nextPhase = CARD_PHASE_MESSAGE;
            return 0;
        case CARD_PHASE_PUT_OUT:
            if (CARDGAME_runPutOut(b, items)) b->nextPhase = CARD_PHASE_MESSAGE;
            return 0;
        case CARD_PHASE_END_ROUND:
            switch (CARDGAME_endRound(b, items)) {
                case 1: b->nextPhase = CARD_PHASE_NEXT_ROUND; return 0;
                case 2: return 1;
                default: return 0;
            }
        case CARD_PHASE_NEXT_ROUND: b->nextPhase = CARD_PHASE_MESSAGE; return 0;
        case CARD_PHASE_MESSAGE: CARDGAME_startBattleMessage(b, items); return 0;
        default: return 0;
    }
}

void CARDGAME_prepareTurn(CardBattle* b, CardBattleItems* items) {
    b->record.turnState = T_START;
    CARDGAME_showPanelValues(b, items);
    sortPlayerHand(b);
}

void CARDGAME_openPanelsPhase(CardBattle* b, CardBattleItems* items) {
    items->screen->openPanels(items->screen);
    b->anim.dimAll = 1;
    b->anim.next = CARD_ANIM_SHOW_SLOTS;
    b->phaseStep = 0;
}

// The table row belongs to the phase that just ended and gives both the message step and the phase
// after it. A prevPhase of 10 or more falls back to row 0.
void CARDGAME_startBattleMessage(CardBattle* b, CardBattleItems*) {
    const CardBattleMessage& row = CARDGAME_battleMessages[b->prevPhase < MESSAGE_ROWS ? b->prevPhase : 0];
    CARDGAME_runStep(b, row.step);
    b->nextPhase = (uint8_t)row.phase;
}

int32_t CARDGAME_runFirstPick(CardBattle* b, CardBattleItems*) {
    if (b->phaseStep == 0) {
        CARDGAME_runStep(b, 167);
        b->phaseStep = 1;
        return 0;
    }
    // The step's choice is reduced to side 0 or 1 here, and playRounds copies it into starter and
    // turnSide when the plays begin.
    b->firstStarter = b->effectStep.choice ? 1 : 0;
    return 1;
}

// Choices 1 and 2 decide the match on the spot: they set playerLost and return 2, which runPhase
// turns into the end of the battle. Other choices let the round go on.
int32_t CARDGAME_runStartStep(CardBattle* b, CardBattleItems*) {
    if (b->phaseStep == 0) {
        CARDGAME_runStep(b, 20);
        b->phaseStep = 1;
        return 0;
    }
    switch (b->effectStep.choice) {
        case 1: b->playerLost = 1; return 2;
        case 2: b->playerLost = 0; return 2;
        default: return 1;
    }
}

// Alternates between starting a step and applying its outcome, so each side's cards are put out on
// the call after its step. The slot values are set and summed once both sides are done, with the
// counting values set before the sums.
int32_t CARDGAME_runPutOut(CardBattle* b, CardBattleItems* items) {
    CardScreen* s = items->screen;
    switch (b->phaseStep) {
        case 0:
            CARDGAME_runStep(b, 154);
            b->phaseStep = 1;
            return 0;
        case 1:
            b->putOutCards(b, 0);
            s->setPanelValue(s, 0, CARD_PANEL_HAND, pileOf(b, 0).handCount);
            b->phaseStep = 2;
            return 0;
        case 2:
            CARDGAME_sortOpponentHand(b);
            CARDGAME_runStep(b, 157);
            b->phaseStep = 3;
            return 0;
        case 3:
            b->putOutCards(b, 1);
            CARDGAME_setAllCountingValues(b);
            CARDGAME_sumSlotValues(b, 1);
            CARDGAME_sumSlotValues(b, 0);
            s->setPanelValue(s, 1, CARD_PANEL_HAND, pileOf(b, 1).handCount);
            b->phaseStep = 4;
            return 0;
        case 4:
            CARDGAME_runStep(b, 158);
            b->phaseStep = 5;
            return 0;
        default:
            return 1;
    }
}

int32_t CARDGAME_playRounds(CardBattle* b, CardBattleItems* items) {
    CardScreen* s = items->screen;
    CardRecord& r = b->record;
    switch (r.turnState) {
        case T_PANELS:
            if (s->panels[0].state == 2 && b->anim.current == CARD_ANIM_NONE) {
                r.turnState = T_PROMPT;
                s->openWindow(s, 5, 5, b->phase == CARD_PHASE_PLAYS_BEFORE ? 60 : 61, 0, 110);
            }
            return 0;
        case T_PROMPT:
            // Presses are ignored until the window reaches state 2, so a button pressed while it
            // is still opening does not dismiss it.
            if (s->windows[5].state == 2 && confirmOrCancel()) {
                s->closeWindow(s, 5);
                r.turnState = T_PROMPT_CLOSING;
            }
            return 0;
        case T_PROMPT_CLOSING:
            if (s->windows[5].state == 0) r.turnState = T_PLAY;
            return 0;
        case T_PLAY: startPlay(b, s); return 0;
        case T_ASK: playPlayerTurn(b, s); return 0;
        case T_COMPUTER: playComputerTurn(b, s); return 0;
        case T_PICK:
        case T_PICK + 1: pickCard(b, s); return 0;
        case T_TAKE:
        case T_TAKE + 1: takePickedCard(b); return 0;
        case T_PLAY_PLAYER:
        case T_PLAY_COMPUTER:
            CARDGAME_runStep(b, r.turnState == T_PLAY_PLAYER ? 18 : 19);
            r.turnState = T_MADE;
            return 0;
        case T_MADE:
            r.turnSide ^= 1;
            r.playCount++;
            r.turnState = T_PLAY;
            return 0;
        case T_PASSED:
            if (--r.waitTime <= 0) r.turnState = T_NEXT_TURN;
            return 0;
        case T_RESOLVE:
            // T_RESOLVED leads back here, so a chain may take several resolve runs. The loop is
            // left once playCount has dropped below 1.
            if (r.playCount < 1) {
                r.turnState = T_NEXT_TURN;
                return 0;
            }
            b->run = CARD_RUN_RESOLVE;
            r.turnState = T_RESOLVED;
            b->resolveState = 0;
            b->subTime = b->subState = 0;
            b->playsToResolve = (uint8_t)r.playCount;
            return 0;
        case T_RESOLVED: r.turnState = T_RESOLVE; return 0;
        case T_NEXT_TURN:
            r.turnState = T_PLAY;
            r.playCount = 0;
            clearMarks(r);
            r.starter ^= 1;
            r.turnSide = r.starter;
            r.turns++;
            // passes is not cleared between chains, so 2 means that each side opened a chain and
            // passed. This test overrides the T_PLAY set above, after starter has already changed
            // sides.
            if (r.passes > 1) {
                r.turnState = T_PHASE_OVER;
                b->subState = 0;
            }
            return 0;
        case T_PHASE_OVER: return endOfPhase(b, items);
        default:
            r.turnState = T_PANELS;
            r.playCount = 0;
            r.passes = 0;
            clearMarks(r);
            b->anim.dimAll = 1;
            b->anim.next = CARD_ANIM_SHOW_SLOTS;
            r.turnSide = r.starter = b->firstStarter;
            s->openPanels(s);
            return 0;
    }
}
