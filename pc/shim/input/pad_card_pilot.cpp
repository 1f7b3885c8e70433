// The card pilot: the key a card duel waits for, read from the duel's run,
// phase and effect step, with a Triangle when Cross stops moving the duel;
// and the forced end of a duel ("cardplay:w|l").
#include "pc/pad_players.h"

#include <cstdio>

#include "cardgame/card_battle.h"
#include "engine/conditions.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "field/field_actors.h"
#include "pc/pad_harness.h"
#include "pc/pad_pipeline.h"
#include "pc/pad_script.h"

namespace {

// Works out which key a card duel is waiting for, and can also bring a duel to a forced end.
// padCardDecide is the entry: it finds the duel on the heap, checks that its screen is live, and
// lets the duel's run choose between the phase rules, the step rules and one resolve state. A pick
// with a null key means that nothing is waited for. A signature of the duel's state, kept between
// calls, shows whether Cross still moves anything. padCardPlayRun stands apart and follows the
// game mode into the duel and back to the field.
struct CardPick {
    const char* key;
    const char* reason;
};

bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

// The key that moves the step's cursor toward `target`, Cross on it.
const char* toward(int cursor, int target) { return cursor == target ? "cross" : cursor < target ? "right" : "left"; }

CardPick phaseDecide(const CardBattle* b, const CardScreen* s) {
    // A pending phase change means the current step is on its way out, so no key is offered for
    // it.
    if (b->nextPhase) return {};
    if (b->phase == 2 && b->phaseStep == 9) return {"cross", "deck choice"};
    // The same turn state can hold with no message up; the state of window 5 tells when there is
    // one to dismiss.
    if ((b->phase == 5 || b->phase == 7) && b->record.turnState == 17 && s->windows[5].state == 2)
        return {"cross", "plays message"};
    const int st = b->phaseStep;
    if (b->phase == 8 && (st == 4 || st == 13 || st == 16 || st == 20 || st == 23))
        return {"cross", "round end message"};
    return {};
}

// Cross is given only once choice is 0; any other value first gets Up, and the next decision looks
// again.
const char* confirmKey(const CardStep& e) { return e.choice ? "up" : "cross"; }

CardPick stepDecide(CardBattle* b) {
    const CardStep& e = b->effectStep;
    // As with nextPhase, a step that already has a successor takes no key.
    if (e.next) return {};
    const int id = e.id, st = e.state;
    // The mask keeps the index at 0 or 1, whatever turnSide holds.
    const int turnHand = b->sides[b->record.turnSide & 1].pile.handCount;
    if ((id == 18 || id == 19) && st == 3) return {"cross", "played card info"};
    if (id == 20 && (st == 8 || st == 12)) return {"cross", "deal message"};
    if (id == 27 && st == 6) return {"cross", "swap message"};
    if ((id == 28 || id == 29) && st == 4) return {"cross", "round end window"};
    if (in(id, 47, 49) && st == 2) return {"cross", "step message"};
    if (id == 72 && st == 6) return {"cross", "new cards message"};
    if ((in(id, 112, 132) || in(id, 142, 149)) && st == 2) return {"cross", "pile or slot choice"};
    // States 4 and 5 become rows 0 and 1, the only rows padCardPickRow can handle, since it finds
    // the other one as 1 - row.
    if ((id == 141 || id == 174) && (st == 4 || st == 5)) return {padCardPickRow(b, st - 4), "pick a table card"};
    if ((id == 151 || in(id, 169, 173)) && st == 2) return {padCardPickHand(b, e.vars[3], "triangle"), "pick a card"};
    if (id == 152 && st == 2) return {"cross", "play a card?"};
    if (id == 153 && st == 3) return {padCardPickHand(b, turnHand, "triangle"), "choose a card"};
    if (id == 153 && st == 7) return {confirmKey(e), "confirm the card"};
    // Here the hand count is that of side 0, not of the side whose turn it is, and the way out
    // when no card is eligible is Square.
    if (id == 154 && st == 3) return {padCardPickHand(b, b->sides[0].pile.handCount, "square"), "put out cards"};
    if (id == 154 && st == 7) return {confirmKey(e), "confirm the put-out"};
    if (in(id, 159, 166) && st == 2) return {"cross", "phase message"};
    if (id == 167 && st == 2) return {"cross", "first player draw"};
    return {};
}

// The shifted fields overlap, so the value is fit only for comparing with the previous one, not
// for unpacking. The cursor is part of it: moving the cursor counts as progress and restarts the
// Cross count in padCardDecide.
uint32_t signature(const CardBattle* b) {
    const CardStep& e = b->effectStep;
    return (uint32_t)b->run << 24 ^ (uint32_t)b->phase << 16 ^ (uint32_t)b->phaseStep << 8 ^ b->record.turnState ^
           (uint32_t)e.id << 20 ^ (uint32_t)e.state << 12 ^ (uint32_t)b->resolveState << 4 ^ (uint32_t)e.cursor << 28 ^
           (uint32_t)(uint8_t)b->record.playCount << 26;
}

// A slot of `row` the step marked, below that player's slot count.
int eligibleSlot(const CardBattle* b, int row) {
    int n = b->players[row].slotCount;
    // The eligible marks lie in rows of PAD_CARD_ROW, so a larger slot count would run into the
    // next row's marks.
    if (n > PAD_CARD_ROW) n = PAD_CARD_ROW;
    for (int slot = 0; slot < n; slot++)
        if (b->effectStep.eligible[row * PAD_CARD_ROW + slot]) return slot;
    return -1;
}

bool high07() { return ((GAME.mode >> 8) & 0xFF) == 0x07; }

}  // namespace

// Walks the heap on every call instead of keeping a pointer, so a duel that has been freed is not
// used again. The update function is what tells a duel from other blocks of sufficient size. Null
// means no duel.
CardBattle* padCardBattle() {
    for (HostBlock* blk = pcHeapFirstBlock(); blk; blk = pcHeapNextBlock(blk)) {
        auto* b = static_cast<CardBattle*>(padHeapRecord(blk, sizeof(CardBattle)));
        if (b && b->task.update == CARDGAME_updateBattle) return b;
    }
    return nullptr;
}

// Steers to the first eligible card, one key per call: with the cursor on 3 and the first mark at
// 1 the answer is left, left, then cross. The fallback is returned when no card among the first
// `count` is marked.
const char* padCardPickHand(CardBattle* b, int count, const char* fallback) {
    if (count > PAD_CARD_ELIGIBLE) count = PAD_CARD_ELIGIBLE;
    for (int i = 0; i < count; i++)
        if (b->effectStep.eligible[i]) return toward(b->effectStep.cursor, i);
    return fallback;
}

// Looks in the given row first, then in the other one. With row 1 empty and a mark in row 0 the
// key is down, the other way round it is up; with no mark in either row Triangle backs out.
const char* padCardPickRow(CardBattle* b, int row) {
    const int slot = eligibleSlot(b, row);
    if (slot >= 0) return toward(b->effectStep.cursor, slot);
    if (eligibleSlot(b, 1 - row) >= 0) return row == 1 ? "down" : "up";
    return "triangle";
}

const char* padCardDecide(const char** key) {
    *key = nullptr;
    CardBattle* b = padCardBattle();
    // The children block must be known to be live before it is read as the item list below. The
    // key was nulled first, so each early return leaves the caller with no key.
    if (!b || b->task.state != TASK_RUNNING || b->task.paused || !padBlockLive(b->task.children)) return nullptr;
    const CardScreen* s = reinterpret_cast<CardBattleItems*>(b->task.children)->screen;
    if (!padBlockLive(s)) return nullptr;
    CardPick p{};
    if (b->run == 0)
        p = phaseDecide(b, s);
    else if (b->run == 1)
        p = stepDecide(b);
    else if (b->run == 2 && b->resolveState == 8)
        p = {"cross", "card message"};
    const uint32_t sig = signature(b);
    // A changed signature restarts the Cross count and prints one line, so the log has a line per
    // change and not per frame.
    if (sig != padCardSig) {
        padCardSig = sig;
        padCardSame = 0;
        const CardStep& e = b->effectStep;
        const CardRecord& r = b->record;
        printf("card %d: run %d phase %d/%d turn %d/%d side %d play %d step %d/%d resolve %d hand %d/%d wins %d/%d%s\n",
               padCardFrame, b->run, b->phase, b->phaseStep, r.turnState, r.turns, r.turnSide, r.playCount, e.id,
               e.state, b->resolveState, b->sides[0].pile.handCount, b->sides[1].pile.handCount, b->sides[0].pile.wins,
               b->sides[1].pile.wins, p.key ? " <- waits" : "");
    }
    // Only "cross" begins with c, so other keys do not add to the count. Once the count is past
    // the limit, every further Cross becomes Triangle until the signature changes.
    if (p.key && p.key[0] == 'c' && ++padCardSame > PAD_CARD_SAME_LIMIT) p = {"triangle", "nothing to take"};
    *key = p.key;
    return p.key ? p.reason : nullptr;
}

// Value 1 hands the duel to the card pilot, 2 forces a win and any other nonzero value forces a
// loss. padCardPlayWent remembers that the duel was entered, so the return to the field is
// reported once.
void padCardPlayRun() {
    if (!padCardPlay) return;
    const int frame = padFrameNumber;
    if (high07()) {
        if (!padCardPlayWent) {
            padCardPlayWent = 1;
            // An earlier fire frame is kept; the pilot is switched on here only when this duel is
            // the first thing to fire.
            if (padBattleFireFrame < 0) {
                padBattleFireFrame = frame;
                padCardAuto = padCardPlay == 1;
                printf("cardplay %d: the card battle (arg %d) started from the field\n", frame, GAME.modeArg);
            }
        }
        // Value 1 stops at the first test and leaves the counter alone. Otherwise the counter
        // equals PAD_CARD_PLAY_END on a single call, so the mode is requested once even if the
        // duel stays up for more frames.
        if (padCardPlay == 1 || ++padCardPlayIn != PAD_CARD_PLAY_END) return;
        const int won = padCardPlay == 2;
        // The result is stored before the mode request, so it is already in place when the field
        // mode takes over.
        FLAGS_00.pendingFlag10 = won;
        printf("cardplay %d: the duel ends (%s): pendingFlag10 %d, back to mode 0x%X\n", frame,
               won ? "player won" : "player lost", won, GAME.fieldMode);
        GAME.funcs.requestMode(GAME.fieldMode, 0);
    } else if (padCardPlayWent && FIELDSTG_findPlayer()) {
        // Both are cleared so that a later duel gets its own full countdown.
        padCardPlayWent = 0;
        padCardPlayIn = 0;
        printf("cardplay %d: back in mode 0x%X (prev 0x%X): flag 00:10 = %d, flag 00:11 = %d, clearTempFlags %d\n",
               frame, GAME.mode, GAME.prevMode, checkCondition(16, 1), checkCondition(17, 1), GAME.clearTempFlags);
    }
}
