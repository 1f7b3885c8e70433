// The step machine: every effect step, question and flow step by its id
// (1-174) is one row of a dispatch table with a start, a per-frame update
// and the way control goes back when it is done: to the script (the next
// script byte), to the phase, to the battle menu, or as a question's answer.
#include "cardgame/card_battle.h"

#include <cstdio>

#include "engine/card_drawer.h"
#include "engine/gfx.h"
#include "steps_common.h"

namespace {

// Built afresh by CARDGAME_runEffectStep on every call, so a step that changes a play's side sees
// the change here only from the next call on. Both `side` and `playing` fall back to 0 when their
// play does not exist.
struct StepContext {
    CardBattle* b;
    CardScreen* s;
    int32_t id;
    int32_t side;     // the resolving play's side
    int32_t playing;  // the side of the play being made
    int32_t other;    // side ^ 1
};

// How a step hands control back once its update reports done.
enum StepEnd : uint8_t {
    END_SCRIPT,    // the script goes on with its next byte
    END_PHASE,     // back to the phase
    END_MENU,      // back to the battle menu
    END_ANSWER,    // a question: the update gives -1 while asking, else the answer
    END_CONTINUE,  // the step has chained another in `next`
};

// One table row. `start` may be null, and then nothing runs before the first update; a null
// `update` marks an id that has no step. For ends other than END_ANSWER and END_CONTINUE, an
// update result of 0 means call again next frame and anything else means done.
struct StepKind {
    void (*start)(StepContext& c);
    int32_t (*update)(StepContext& c);
    StepEnd end;
};

// Row 0 stays empty so that ids index the table directly. Slots of both sides share one index,
// side * CARD_ROW_USED + position, which is taken apart again with / and %.
enum { STEP_IDS = 175, SLOTS = 2 * CARD_ROW_USED };

// The newest recorded play is the one resolving, so with a count of 2 this is plays[1]. An empty
// chain or a count beyond the array gives null, which callers have to test.
CardPlay* resolvingPlay(CardBattle* b) {
    int32_t n = b->record.playCount;
    return n >= 1 && n <= CARD_CHAIN_PLAYS ? &b->record.plays[n - 1] : nullptr;
}

// The entry just past the recorded plays: with a count of 2 this is plays[2]. Targets written here
// become those of resolvingPlay once the count goes up by one. A full chain has no such entry and
// gives null.
CardPlay* playBeingMade(CardBattle* b) {
    int32_t n = b->record.playCount;
    return n >= 0 && n < CARD_CHAIN_PLAYS ? &b->record.plays[n] : nullptr;
}

// Moves the script position by a relative number of bytes; a negative value goes back, which is
// how scripts repeat a part.
void skip(CardBattle* b, int32_t bytes) { b->effectPos = (int16_t)(b->effectPos + bytes); }

// ---- Control steps 1-17 ----------------------------------------------------

int32_t controlStep(StepContext& c) {
    // The control steps act on the script position, the loop fields or the play itself and finish
    // in the frame they start, apart from the wait of step 1, which reports done only when its
    // time has run out.
    CardBattle* b = c.b;
    switch (c.id) {
        case 1: return CARDGAME_countDown(b, c.s);
        case 2: skip(b, 2); break;
        case 3:
        case 4:
        case 5:
            // The count is the number of times the loop body runs. With step 3 it is 2: the first
            // step 6 lowers it to 1 and jumps back, the second lowers it to 0 and falls through.
            // There is one counter and one start position, so a loop placed inside another would
            // overwrite both.
            b->loopCount = (int16_t)(c.id == 3 ? 2 : c.id == 4 ? 3 : 5);
            b->loopStart = b->effectPos;
            break;
        case 6:
            if (--b->loopCount > 0) b->effectPos = b->loopStart;
            break;
        case 7: CARDGAME_jumpIfLastSide(b, c.s, 1, 1); break;
        case 8: CARDGAME_jumpIfLastSide(b, c.s, 1, 2); break;
        // Steps 9 and 10, like 11 and 12, test opposite conditions on the same limit. With exactly
        // 10 cards step 9 jumps 9 bytes ahead and step 10 does not jump; with 11 cards step 9 does
        // nothing and step 10 goes back 9.
        case 9: CARDGAME_jumpIfFewInHand(b, c.side, 10, 9); break;
        case 10: CARDGAME_jumpIfManyInHand(b, c.side, 10, -9); break;
        case 11: CARDGAME_jumpIfFewInHand(b, c.side, 3, 9); break;
        case 12: CARDGAME_jumpIfManyInHand(b, c.side, 3, -9); break;
        case 13: CARDGAME_jumpIfManyInHand(b, c.side, 2, 4); break;
        case 14: CARDGAME_jumpIfDeckLeft(b, c.other, 2); break;
        case 15: {
            // Looks for one card of a colour other than 5 in the other side's hand and goes back 4
            // bytes if there is one. Leaving the loop at the first match matters: three such cards
            // would otherwise move the script back 12 bytes.
            const CardPile& p = pileOf(b, c.other);
            for (int32_t i = 0; i < p.handCount && i < CARD_HAND_MAX; i++)
                if (c.s->getCardColor(c.s, p.hand[i]) != 5) {
                    skip(b, -4);
                    break;
                }
            break;
        }
        case 16: CARDGAME_jumpIfSlotFree(b, c.side, 5); break;
        case 17:
            // Hands the resolving play to the other side. The context of this frame keeps the old
            // side; the steps that follow work from the new one, because side and other are read
            // from the play again on each call.
            if (CardPlay* play = resolvingPlay(b)) play->side ^= 1;
            break;
        default: break;
    }
    return 1;
}

void startWait(StepContext& c) { c.b->effectStep.time = 45; }

// ---- Answers -----------------------------------------------------------------

void answer(CardBattle* b, int32_t value) {
    b->record.answer = (int8_t)value;
    b->run = CARD_RUN_PHASE;
}

// Turns the picker's result into an answer: 0 is still asking (-1), 1 answers 0, and anything else
// answers 1 after noting the card. The target is the slot's `order` and not its position, since
// CARDGAME_markSlotsOfOrder later finds the card by comparing orders. A choice of CARD_ROW_USED +
// 2 means side 1, position 2.
int32_t tableCardAnswer(StepContext& c) {
    const int32_t r = CARDGAME_pickTableCard(c.b, c.s);
    if (r == 0) return -1;
    if (r == 1) return 0;
    const int32_t choice = c.b->effectStep.choice;
    CardPlay* play = playBeingMade(c.b);
    if (play && choice >= 0 && choice < SLOTS)
        play->target = c.b->players[choice / CARD_ROW_USED].slots[choice % CARD_ROW_USED].order;
    return 1;
}

// Uses the same result mapping as tableCardAnswer, but the target is the low eight bits of the
// chosen hand card. A choice outside the hand still answers 1 and leaves the target as it was.
int32_t handCardAnswer(StepContext& c) {
    const int32_t r = CARDGAME_chooseCard(c.b, c.s, 1);
    if (r == 0) return -1;
    if (r == 1) return 0;
    const CardPile& p = pileOf(c.b, c.playing);
    const int32_t choice = c.b->effectStep.choice;
    CardPlay* play = playBeingMade(c.b);
    if (play && choice >= 0 && choice < p.handCount && choice < CARD_HAND_MAX) play->target = (uint8_t)(p.hand[choice] & 0xFF);
    return 1;
}

// Here a result of 1 becomes the answer 1 and other finished results become 0, the reverse of the
// two card questions above, where 1 becomes 0.
int32_t yesNoAnswer(StepContext& c) {
    const int32_t r = CARDGAME_stepYesNo(c.b, c.s);
    return r == 0 ? -1 : r == 1 ? 1 : 0;
}

// ---- Rows of the table -------------------------------------------------------

const int16_t PILE_MARKS[9][3] = {
    // side (0 the acting side, 1 the other), pile kind, mask: steps 50-58
    {0, 3, 255}, {1, 3, 255}, {0, 3, 253}, {0, 3, 254}, {1, 2, 255},
    {0, 2, 255}, {1, 2, 129}, {1, 2, 191}, {0, 4, 255},
};
const int16_t SLOT_MARKS[3] = {1020, 764, 508};                                   // steps 59-61
const int16_t QUESTION_SLOT_MARKS[8] = {508, 444, 384, 764, 700, 640, 1020, 896};  // steps 133-140
// Indexed by id - 94. The first two numbers are packed into one 32-bit amount and the third is
// passed on beside it, so step 104 uses the row {10, -10, 0}.
const int8_t STAT_CHANGES[12][3] = {
    {10, 10, 1}, {0, 30, 1},  {50, 50, 1},  {20, 20, 1},   {30, 30, 1}, {0, 10, 1},
    {10, 0, 1},  {0, -60, 0}, {0, -15, 0},  {0, -30, 0},   {10, -10, 0}, {-99, 0, 2},
};
// Steps 30-40: the colour value changed (by the amount) and its colour.
const int8_t COLOR_AMOUNTS[11] = {1, 1, 1, 2, 1, 1, -2, -2, -2, -2, -2};
// Read together with COLOR_AMOUNTS at id - 30, so both arrays must keep the same order. Step 33
// reads index 3: colour 2 changes by 2. Step 36 reads index 6: colour 0 changes by -2, on the
// other side.
const int8_t COLOR_INDEXES[11] = {0, 1, 2, 2, 3, 4, 0, 1, 2, 3, 4};
const int32_t PILE_CHOICE_MASKS[19] = {0,   0x4000, 0x2000, 1,   4,      16,     64,     256,   2,     8,
                                       32,  128,    512,    0x3FF, 0xF0000, 0x8000, 0x1400, 0x400, 0x1000};

// Steps 169 and 173 show the other side's cards; the steps between them show those of the acting
// side.
int32_t choosingSide(const StepContext& c, int32_t id) { return id == 169 || id == 173 ? c.other : c.side; }

// Fills the table on the first call and returns the same one afterwards. The rows hold plain
// function pointers, so the lambdas cannot capture anything: whatever a step needs has to come
// through StepContext, and steps sharing a row tell themselves apart by c.id.
const StepKind* kinds() {
    static StepKind table[STEP_IDS];
    static bool built = false;
    if (built) return table;
    built = true;
    // A row that nothing below fills keeps a null update, and that is what makes
    // CARDGAME_runEffectStep treat its id as unknown.
    for (StepKind& k : table) k = StepKind{nullptr, nullptr, END_SCRIPT};

    for (int id = 1; id <= 17; id++) table[id] = {nullptr, controlStep, END_SCRIPT};
    // Has to come after the loop above, which would otherwise put the null start back and leave
    // step 1 counting down a time nobody had set.
    table[1].start = startWait;

    // Gives the same row to the ids from `from` to `to`, both included. A later call for the same
    // id replaces the earlier row.
    auto set = [&](int from, int to, StepKind k) {
        for (int id = from; id <= to; id++) table[id] = k;
    };
    set(18, 19, {[](StepContext& c) { CARDGAME_startPlayCard(c.b, c.s, c.id - 18); },
                 [](StepContext& c) { return CARDGAME_stepPlayCard(c.b, c.s); }, END_PHASE});
    table[20] = {[](StepContext& c) { CARDGAME_clearHands(c.b, c.s); },
                 [](StepContext& c) { return CARDGAME_stepStart(c.b, c.s); }, END_PHASE};
    set(21, 22, {[](StepContext& c) { CARDGAME_startAttack(c.b, c.s, c.id - 21); },
                 [](StepContext& c) { return CARDGAME_stepAttack(c.b, c.s, c.id - 21); }, END_PHASE});
    set(23, 24, {[](StepContext& c) { CARDGAME_startDiscardAllSlots(c.b, c.s, c.id - 23); },
                 [](StepContext& c) { return CARDGAME_stepDiscardAllSlots(c.b, c.s, c.id - 23); }, END_PHASE});
    set(25, 26, {[](StepContext& c) { CARDGAME_showSlotTotal(c.b, c.s, c.id - 25); },
                 [](StepContext& c) { return CARDGAME_stepSlotTotal(c.b, c.s, c.id - 25); }, END_PHASE});
    table[27] = {[](StepContext& c) { CARDGAME_startSwap(c.b, c.s); },
                 [](StepContext& c) { return CARDGAME_stepSwap(c.b, c.s); }, END_PHASE};
    set(28, 29, {[](StepContext& c) { CARDGAME_startRoundEnd(c.b, c.s); },
                 [](StepContext& c) { return CARDGAME_stepRoundEnd(c.b, c.s, c.id - 28); }, END_PHASE});
    // Pile effects: colour values, drains, the kept card, discards and draws.
    set(30, 40, {[](StepContext& c) { CARDGAME_startColorChange(c.b, c.s, COLOR_AMOUNTS[c.id - 30], 30); },
                 [](StepContext& c) {
                     // Steps 30-35 change a value of the acting side and 36-40 one of the other
                     // side, matching the change of sign in COLOR_AMOUNTS.
                     return CARDGAME_stepColorValue(c.b, c.s, c.id <= 35 ? c.side : c.other, COLOR_INDEXES[c.id - 30]);
                 },
                 END_SCRIPT});
    table[41] = {[](StepContext& c) { CARDGAME_startColorDrain(c.b, c.s); },
                 [](StepContext& c) { return CARDGAME_drainColorValues(c.b, c.s); }, END_SCRIPT};
    table[42] = {nullptr, [](StepContext& c) { return CARDGAME_keepLastCard(c.b, c.s); }, END_SCRIPT};
    set(62, 64, {[](StepContext& c) { CARDGAME_showPileCard(c.b, c.s, c.id == 63 ? c.side : c.other, c.id == 64); },
                 [](StepContext& c) {
                     // The side and the last flag must be worked out here exactly as in the start
                     // above, or the card shown and the card discarded could come from different
                     // piles.
                     return CARDGAME_discardPickedCard(c.b, c.s, c.id == 63 ? c.side : c.other, c.id == 64);
                 },
                 END_SCRIPT});
    // Step 65 takes the play below off the chain; once it is done the
    // resolver must not resolve that play as well.
    table[65] = {[](StepContext& c) { CARDGAME_startCloseGauge(c.b, c.s); },
                 [](StepContext& c) {
                     const int32_t done = CARDGAME_discardPrevCard(c.b, c.s);
                     if (done) c.b->prevDiscarded = 1;
                     return done;
                 },
                 END_SCRIPT};
    set(66, 67, {[](StepContext& c) { CARDGAME_takeCardToHand(c.b, c.s, c.side, c.id == 66 ? 3 : 4); },
                 [](StepContext& c) { return CARDGAME_drawFromDeck(c.b, c.s, c.side, c.id == 66 ? 3 : 4); }, END_SCRIPT});
    table[68] = {[](StepContext& c) { CARDGAME_startDiscardCount(c.b, c.s, c.side); },
                 [](StepContext& c) { return CARDGAME_returnUsedCards(c.b, c.s, c.side); }, END_SCRIPT};
    set(69, 71, {[](StepContext& c) {
                     // Step 70 fills the hand up to three: one card in hand asks for 2 more, while
                     // five give -2, which becomes 0. Step 69 asks for 2 and step 71 for 6
                     // whatever the hand holds.
                     const int32_t few = 3 - pileOf(c.b, c.side).handCount;
                     CARDGAME_startDraw(c.b, c.s, c.id == 69 ? 2 : c.id == 71 ? 6 : few > 0 ? few : 0);
                 },
                 [](StepContext& c) { return CARDGAME_markDrawnCards(c.b, c.s, c.side); }, END_SCRIPT});
    table[72] = {[](StepContext& c) { CARDGAME_drawMarkedCards(c.b, c.s, c.side); },
                 [](StepContext& c) { return CARDGAME_drawNewCards(c.b, c.s, c.side); }, END_SCRIPT};
    table[73] = {[](StepContext& c) { CARDGAME_startHandCount(c.b, c.s, c.side); },
                 [](StepContext& c) { return CARDGAME_discardHand(c.b, c.s, c.side); }, END_SCRIPT};
    set(43, 43, {[](StepContext& c) { CARDGAME_startClosePanels(c.b, c.s, 0); },
                 [](StepContext& c) { return CARDGAME_stepClosePanels(c.b, c.s); }, END_SCRIPT});
    set(45, 45, {[](StepContext& c) { CARDGAME_startClosePanels(c.b, c.s, 1); },
                 [](StepContext& c) { return CARDGAME_stepClosePanels(c.b, c.s); }, END_SCRIPT});
    set(44, 44, {[](StepContext& c) { CARDGAME_startOpenPanels(c.b, c.s, 0); },
                 [](StepContext& c) { return CARDGAME_stepOpenPanels(c.b, c.s); }, END_SCRIPT});
    set(46, 46, {[](StepContext& c) { CARDGAME_startOpenPanels(c.b, c.s, 1); },
                 [](StepContext& c) { return CARDGAME_stepOpenPanels(c.b, c.s); }, END_SCRIPT});
    table[47] = {[](StepContext& c) { CARDGAME_startMessage(c.b, c.s, 57); },
                 [](StepContext& c) { return c.side ? 1 : CARDGAME_waitMessage(c.b, c.s); }, END_SCRIPT};
    // Waits for its message whichever side the play has, unlike steps 47 and 49, whose updates
    // report done at once for side 1.
    table[48] = {[](StepContext& c) { CARDGAME_startMessage(c.b, c.s, 53); },
                 [](StepContext& c) { return CARDGAME_waitMessage(c.b, c.s); }, END_SCRIPT};
    table[49] = {[](StepContext& c) {
                     if (!c.side) CARDGAME_startMessage(c.b, c.s, 59);
                 },
                 [](StepContext& c) { return c.side ? 1 : CARDGAME_waitMessage(c.b, c.s); }, END_SCRIPT};
    set(50, 58, {nullptr,
                 [](StepContext& c) {
                     // Step 54 reads row 4, {1, 2, 255}: the other side, pile kind 2, mask 255.
                     // Marking needs no further frames, so the script goes on straight away.
                     const int16_t* row = PILE_MARKS[c.id - 50];
                     CARDGAME_markPileCardsByColor(c.b, c.s, row[0] ? c.other : c.side, row[1], row[2]);
                     return 1;
                 },
                 END_SCRIPT});
    set(59, 61, {nullptr,
                 [](StepContext& c) {
                     CARDGAME_markSlotsByColor(c.b, c.s, c.side, SLOT_MARKS[c.id - 59]);
                     return 1;
                 },
                 END_SCRIPT});
    table[74] = {nullptr,
                 [](StepContext& c) {
                     // Takes the first eligible position in the other side's hand; with positions
                     // 2 and 4 eligible the choice is 2. The `eligible` flags are only read here,
                     // so a step before this one must have filled them.
                     const CardPile& p = pileOf(c.b, c.other);
                     // Found nothing: a choice no pile has, so the steps after act on nothing.
                     c.b->effectStep.choice = -1;
                     for (int32_t i = 0; i < p.handCount && i < CARD_DECK_SIZE; i++)
                         if (c.b->effectStep.eligible[i]) {
                             c.b->effectStep.choice = i;
                             break;
                         }
                     return 1;
                 },
                 END_SCRIPT};
    table[75] = {nullptr,
                 [](StepContext& c) {
                     CARDGAME_chooseNextDraw(c.b, c.s, c.other);
                     return 1;
                 },
                 END_SCRIPT};
    table[76] = {[](StepContext& c) { CARDGAME_beginStep(c.b, c.s); },
                 [](StepContext& c) { return CARDGAME_removeMarkedSlots(c.b, c.s); }, END_SCRIPT};
    set(77, 78, {[](StepContext& c) { CARDGAME_startSlotSweep(c.b, c.s); },
                 [](StepContext& c) { return CARDGAME_stepSlotSweep(c.b, c.s, c.id - 77); }, END_SCRIPT});
    set(79, 85, {[](StepContext& c) { CARDGAME_putSlotCard(c.b, c.s, c.side, CARD_SLOT_COMMON + c.id - 79); },
                 [](StepContext& c) { return CARDGAME_moveSlotCard(c.b, c.s, c.side); }, END_SCRIPT});
    // Shares its update with steps 79-85 and differs in the start. Those pass CARD_SLOT_COMMON +
    // id - 79, so step 82 puts CARD_SLOT_COMMON + 3, while this one takes a card from the hand.
    table[86] = {[](StepContext& c) { CARDGAME_takeHandCard(c.b, c.s, c.side); },
                 [](StepContext& c) { return CARDGAME_moveSlotCard(c.b, c.s, c.side); }, END_SCRIPT};
    table[87] = {[](StepContext& c) { CARDGAME_copySlotCard(c.b, c.s, c.side); },
                 [](StepContext& c) { return CARDGAME_flipSlotCard(c.b, c.s, c.side); }, END_SCRIPT};
    set(88, 89, {[](StepContext& c) { CARDGAME_startSlotEffects(c.b, c.s, c.id - 88); },
                 [](StepContext& c) { return CARDGAME_waitFor(c.b, c.s, c.id == 88 ? 36 : 28); }, END_SCRIPT});
    table[90] = {[](StepContext& c) { CARDGAME_startTotals(c.b, c.s); },
                 [](StepContext& c) { return CARDGAME_stepTotals(c.b, c.s); }, END_SCRIPT};
    table[91] = {nullptr,
                 [](StepContext& c) {
                     CARDGAME_markSlotsOfOrder(c.b, c.s);
                     return 1;
                 },
                 END_SCRIPT};
    table[92] = {nullptr,
                 [](StepContext& c) {
                     CARDGAME_markTargetSlots(c.b, c.s);
                     return 1;
                 },
                 END_SCRIPT};
    table[93] = {[](StepContext& c) { c.b->effectStep.state = 1; },
                 [](StepContext& c) {
                     // A result of 2 chains step 77 by way of `next`. Control then returns to the
                     // script when step 77 is done, because that row ends in END_SCRIPT as well.
                     const int32_t r = CARDGAME_countSlotValues(c.b, c.s);
                     if (r == 2) {
                         // The cards knocked out go; that step ends this one.
                         c.b->effectStep.next = 77;
                         // Reporting 0 keeps the machine in CARD_RUN_STEP. A nonzero value would
                         // return to the script now, before the chained step had run.
                         return 0;
                     }
                     return r;
                 },
                 END_SCRIPT};
    set(94, 105, {[](StepContext& c) {
                      const int8_t* row = STAT_CHANGES[c.id - 94];
                      // Packs the two signed amounts into the high and low 16 bits. Step 104 gives
                      // 10 and -10, so 0x000AFFF6. The uint16_t cast on the low part is needed: a
                      // sign-extended -10 would set the upper bits too and wipe out the 10.
                      CARDGAME_moveMarkedSlots(c.b, c.s, (int32_t)((uint32_t)(uint16_t)row[0] << 16 | (uint16_t)row[1]),
                                               row[2]);
                  },
                  [](StepContext& c) { return CARDGAME_stepSlotStats(c.b, c.s); }, END_SCRIPT});
    set(106, 111, {[](StepContext& c) {
                       // Steps 106-111 store 1-6 as a request and then just wait.
                       // CARDGAME_startStepFade in layout.cpp reads the request, starts the flash
                       // and sets the field back to 0.
                       c.b->fade = (uint8_t)(c.id - 105);
                       c.b->effectStep.time = c.id == 110 ? 15 : 10;
                   },
                   [](StepContext& c) { return CARDGAME_countDown(c.b, c.s); }, END_SCRIPT});
    set(112, 130, {[](StepContext& c) { CARDGAME_startPileChoice(c.b, c.s, PILE_CHOICE_MASKS[c.id - 112]); },
                   [](StepContext& c) { return CARDGAME_stepPileChoice(c.b, c.s); }, END_ANSWER});
    set(131, 132, {[](StepContext& c) { CARDGAME_startPreviousCardChoice(c.b, c.s, c.id - 131); },
                   [](StepContext& c) { return CARDGAME_stepPreviousCardChoice(c.b, c.s); }, END_ANSWER});
    set(133, 140, {nullptr,
                   [](StepContext& c) {
                       // Marks slots on the side of the play being made, not of the one resolving,
                       // since the question belongs to a play that is not yet counted in the
                       // chain.
                       CARDGAME_markSlotsByColor(c.b, c.s, c.playing, QUESTION_SLOT_MARKS[c.id - 133]);
                       // The eight questions differ in their masks alone and share the picking in
                       // step 141. END_CONTINUE ignores the value returned, so the queued step
                       // begins on the next call.
                       c.b->effectStep.next = 141;
                       return 1;
                   },
                   END_CONTINUE});
    table[141] = {[](StepContext& c) { CARDGAME_startPickTableCard(c.b, c.s, 1); }, tableCardAnswer, END_ANSWER};
    set(142, 149, {[](StepContext& c) { CARDGAME_showTargetSlots(c.b, c.s, c.playing, c.id - 141); },
                   [](StepContext& c) { return CARDGAME_stepTargetSlots(c.b, c.s); }, END_ANSWER});
    table[150] = {nullptr,
                  [](StepContext& c) {
                      // The hand question works in two steps as well: this one marks the cards,
                      // and step 151 lets one be chosen and gives the answer.
                      CARDGAME_markPileCardsByColor(c.b, c.s, c.playing, 2, 253);
                      c.b->effectStep.next = 151;
                      return 1;
                  },
                  END_CONTINUE};
    table[151] = {[](StepContext& c) { CARDGAME_setupSideChoice(c.b, c.s, c.playing); }, handCardAnswer, END_ANSWER};
    table[152] = {[](StepContext& c) { CARDGAME_startQuestion(c.b, c.s, 14); }, yesNoAnswer, END_ANSWER};
    // The result goes out unchanged, because -1 already means still asking for an END_ANSWER row.
    // The pile is that of the side whose turn it is.
    table[153] = {[](StepContext& c) { CARDGAME_startHandPick(c.b, c.s, &pileOf(c.b, c.b->record.turnSide)); },
                  [](StepContext& c) { return CARDGAME_stepChooseCards(c.b, c.s, &pileOf(c.b, c.b->record.turnSide)); },
                  END_ANSWER};
    // The comparison with -1 converts the result for END_PHASE, which takes any nonzero value as
    // done. Passed on raw, -1 would end the step at once and a result of 0 would never end it.
    table[154] = {[](StepContext& c) { CARDGAME_startHandPick(c.b, c.s, &pileOf(c.b, 0)); },
                  [](StepContext& c) { return CARDGAME_stepChooseCards(c.b, c.s, &pileOf(c.b, 0)) != -1 ? 1 : 0; },
                  END_PHASE};
    set(155, 156, {[](StepContext& c) {
                       const CardPile& p = pileOf(c.b, 0);
                       if (c.id == 155) CARDGAME_startPick(c.b, c.s, p.handCount, CARD_ANIM_SHOW_HAND);
                       else CARDGAME_startPick(c.b, c.s, p.discardCount, CARD_ANIM_SHOW_DISCARDS);
                   },
                   [](StepContext& c) { return CARDGAME_stepChooseCards(c.b, c.s, &pileOf(c.b, 0)) != -1 ? 1 : 0; },
                   END_MENU});
    // The count has to be cleared here because CARDGAME_pickComputerCards runs over several frames
    // for as long as it returns 0.
    table[157] = {[](StepContext& c) { c.b->effectStep.count = 0; },
                  [](StepContext& c) { return CARDGAME_pickComputerCards(c.b, c.s); }, END_PHASE};
    table[158] = {[](StepContext& c) { CARDGAME_startPanelsStep(c.b, c.s); },
                  [](StepContext& c) { return CARDGAME_stepTally(c.b, c.s); }, END_PHASE};
    set(159, 166, {[](StepContext& c) { CARDGAME_startStepMessage(c.b, c.s, c.id <= 160 ? 0 : c.id - 160); },
                   [](StepContext& c) { return CARDGAME_stepMessage(c.b, c.s); }, END_PHASE});
    table[167] = {[](StepContext& c) { CARDGAME_startFirstPick(c.b, c.s); },
                  [](StepContext& c) { return CARDGAME_drawFirstPlayer(c.b, c.s); }, END_PHASE};
    table[168] = {[](StepContext& c) { CARDGAME_startViewTable(c.b, c.s); },
                  [](StepContext& c) { return CARDGAME_viewTable(c.b, c.s); }, END_MENU};
    set(169, 173, {[](StepContext& c) {
                       // Indexed by id - 169. Steps 169 and 170 pass the same pile number 0 and
                       // differ in the side that choosingSide gives them.
                       static const int8_t PILES[5] = {0, 0, 3, 2, 1};
                       CARDGAME_setupCardChoice(c.b, c.s, choosingSide(c, c.id), PILES[c.id - 169]);
                   },
                   [](StepContext& c) {
                       // Side 0 picks over as many frames as it needs, and either way of finishing
                       // lets the script go on. The other side falls through to a pick made by
                       // rule and is done in the same frame.
                       if (c.side == 0) return CARDGAME_chooseCard(c.b, c.s, c.id == 172 ? 2 : 0) != 0 ? 1 : 0;
                       switch (c.id) {
                           case 169: CARDGAME_pickBestPileCard(c.b, c.s, 1); break;
                           case 170: CARDGAME_pickBestPileCard(c.b, c.s, 0); break;
                           case 171: CARDGAME_pickBestPileCard(c.b, c.s, 1); break;
                           case 172: CARDGAME_pickComputerDeckCard(c.b, c.s); break;
                           default: CARDGAME_pickLowestPlayerCard(c.b, c.s); break;
                       }
                       return 1;
                   },
                   END_SCRIPT});
    table[174] = {[](StepContext& c) { CARDGAME_startPickTableCard(c.b, c.s, 0); },
                  [](StepContext& c) {
                      // Only side 0 goes through the picker. For side 1 the slot is marked by
                      // score at once, although the start above has run for both sides.
                      if (c.side == 0) return CARDGAME_pickTableCard(c.b, c.s) != 0 ? 1 : 0;
                      CARDGAME_markBestOpponentSlot(c.b);
                      return 1;
                  },
                  END_SCRIPT};
    return table;
}

// An id no step has (0, or 175 and up from a mod's script or condition)
// would hold the machine for ever: it ends at once, so a script goes on and
// a question answers yes.
void endUnknown(CardBattle* b) {
    // The message is printed for the first unknown id alone, so a script that meets one repeatedly
    // does not flood the error output.
    static bool told = false;
    if (!told) fprintf(stderr, "cardgame: effect step %d does not exist; it ends at once\n", b->effectStep.id);
    told = true;
    // A resolveState of 7 is taken to mean that a script ran the step, so its next byte follows.
    // In other states the step counts as a question and gets the answer 1.
    if (b->resolveState == 7) {
        b->run = CARD_RUN_RESOLVE;
        return;
    }
    answer(b, 1);
}

}  // namespace

// Only queues the step: its start runs on the next call of CARDGAME_runEffectStep. A `next` of 0
// means nothing is waiting.
void CARDGAME_runStep(CardBattle* b, int32_t id) {
    b->effectStep.next = (uint8_t)id;
    b->run = CARD_RUN_STEP;
}

// Runs one frame of the current step. A queued step is started first and gets its first update in
// the same call; `run` changes only once the update reports done, and until then the same step is
// called again.
void CARDGAME_runEffectStep(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    const CardPlay* resolving = resolvingPlay(b);
    const CardPlay* making = playBeingMade(b);
    StepContext c{b, s, 0, resolving ? resolving->side & 1 : 0, making ? making->side & 1 : 0, 0};
    c.other = c.side ^ 1;
    const StepKind* table = kinds();
    // `next` is cleared after the start has run, so a start cannot chain another step: whatever it
    // wrote there would be lost. Chaining belongs in an update, as steps 93, 133-140 and 150 do
    // it.
    if (st.next) {
        c.id = st.next;
        if (c.id < STEP_IDS && table[c.id].start) table[c.id].start(c);
        st.id = st.next;
        st.next = 0;
    }
    c.id = st.id;
    // The id is stored in st.id before this test, so endUnknown can name it. The range check comes
    // before the table is read.
    if (c.id == 0 || c.id >= STEP_IDS || !table[c.id].update) {
        endUnknown(b);
        return;
    }
    const StepKind& k = table[c.id];
    const int32_t r = k.update(c);
    switch (k.end) {
        case END_SCRIPT:
            if (r) b->run = CARD_RUN_RESOLVE;
            break;
        case END_PHASE:
            if (r) b->run = CARD_RUN_PHASE;
            break;
        case END_MENU:
            if (r) b->run = CARD_RUN_MENU;
            break;
        case END_ANSWER:
            // Compared with -1 and not with 0, because 0 is a valid answer.
            if (r != -1) answer(b, r);
            break;
        case END_CONTINUE:
            break;
    }
}

// Takes the frame time off the remaining time and reports done at zero or below. The first update
// runs in the same call as the start, so the starting frame already counts.
int32_t CARDGAME_countDown(CardBattle* b, CardScreen*) {
    b->effectStep.time -= GFX.funcs.getFrameTime();
    return b->effectStep.time <= 0;
}

// Sets the choice to where the next draw comes from: the top of pile 0's deck for side 0, the
// start of the reserve for other values.
void CARDGAME_chooseNextDraw(CardBattle* b, CardScreen*, int32_t which) {
    b->effectStep.choice = which == 0 ? pileOf(b, 0).deckTop : b->reserveStart;
}

// Rewrites the marks of both rows, so marks from earlier steps do not survive. Positions past
// slotCount stay unmarked even if an old order there equals the target, and without a resolving
// play nothing is marked.
void CARDGAME_markSlotsOfOrder(CardBattle* b, CardScreen*) {
    CardStep& st = b->effectStep;
    const CardPlay* play = resolvingPlay(b);
    for (int32_t i = 0; i < SLOTS; i++) {
        const CardPlayer& row = b->players[i / CARD_ROW_USED];
        st.marked[i] = play && i % CARD_ROW_USED < row.slotCount && row.slots[i % CARD_ROW_USED].order == play->target;
    }
}

// Marks the one slot of side 1 with the highest score and clears the rest. Only a score above the
// best so far wins, starting from 0: scores 3, 7, 7 mark the second slot, and a row with nothing
// above 0 gets no mark and leaves `choice` unchanged.
void CARDGAME_markBestOpponentSlot(CardBattle* b) {
    CardStep& st = b->effectStep;
    for (int32_t i = 0; i < SLOTS; i++) st.marked[i] = 0;
    if (!b->scoreHand) return;
    int32_t best = 0, bestAt = CARD_ROW_USED;
    for (int32_t i = CARD_ROW_USED; i < SLOTS; i++) {
        // The slot is passed as a single bit counted from the start of its row, so position 2
        // gives 4.
        const int32_t value = b->scoreHand(b, 1, 1 << (i - CARD_ROW_USED));
        if (value <= best) continue;
        st.marked[bestAt] = 0;
        st.marked[i] = 1;
        st.choice = i;
        best = value;
        bestAt = i;
    }
}

// Without a resolving play the script simply goes on with no jump, whatever value was asked for.
void CARDGAME_jumpIfLastSide(CardBattle* b, CardScreen*, int32_t value, int32_t offset) {
    const CardPlay* play = resolvingPlay(b);
    if (play && play->side == value) skip(b, offset);
}

void CARDGAME_jumpIfFewInHand(CardBattle* b, int32_t side, int32_t value, int32_t offset) {
    if (pileOf(b, side).handCount <= value) skip(b, offset);
}

// The exact opposite of CARDGAME_jumpIfFewInHand: a hand equal to `value` jumps there and not
// here.
void CARDGAME_jumpIfManyInHand(CardBattle* b, int32_t side, int32_t value, int32_t offset) {
    if (pileOf(b, side).handCount > value) skip(b, offset);
}

void CARDGAME_jumpIfDeckLeft(CardBattle* b, int32_t side, int32_t offset) {
    if (pileOf(b, side).deckCount > 0) skip(b, offset);
}

// Counts of 5 or less jump; 6 is the first count treated as a full row.
void CARDGAME_jumpIfSlotFree(CardBattle* b, int32_t side, int32_t offset) {
    if (b->players[side & 1].slotCount <= 5) skip(b, offset);
}
