// The computer opponent: on its turn in a chain it leads with an option card
// or answers the previous play (a counter card, or damage against a boost and
// a boost against damage), tests whether a card is of use in place of the
// player's question, picks the card's target, and weighs a row of table cards.
#include "cardgame/card_battle.h"

#include <utility>

#include "engine/card_drawer.h"
#include "steps_common.h"

namespace {

enum {
    SLOTS = 2 * CARD_ROW_USED,
    KIND_BOOST = 3,
    KIND_DAMAGE = 9,
    SET_BONUS = 20,
    UNRANKED = 500,
    COUNTER_END = 255,
};

// A slot outside the table gives -1, an id that no entry of the counter list can match and that no
// aim case in CARDGAME_pickComputerTarget names.
int32_t idOf(const CardBattle* b, int32_t slot) { return slot >= 0 && slot < CARD_ID_TABLE ? b->cards[slot] : -1; }

// Clamped to 0..CARD_HAND_MAX, so the loops over the hand stay in range whatever the stored count
// holds.
int32_t handCount(const CardBattle* b) {
    int32_t n = b->sides[1].pile.handCount;
    return n < 0 ? 0 : n < CARD_HAND_MAX ? n : (int32_t)CARD_HAND_MAX;
}

// The plans are indexed from the opponent's first card, which lies CARD_DECK_SIZE slots into the
// table. Any slot outside that deck gets an all-zero plan: kind 0, not flagged.
CardPlan planOf(const CardBattle* b, int32_t slot) {
    int32_t place = slot - CARD_DECK_SIZE;
    return place >= 0 && place < CARD_DECK_SIZE ? b->opponentPlans[place] : CardPlan{0, 0, 0};
}

// The play the computer is making and the one it answers (null without one).
CardPlay* newPlay(CardBattle* b) {
    // playCount is the index of the next free play. Once the chain is full this gives null, while
    // previousPlay still returns the last play.
    int32_t n = b->record.playCount;
    return n >= 0 && n < CARD_CHAIN_PLAYS ? &b->record.plays[n] : nullptr;
}
const CardPlay* previousPlay(const CardBattle* b) {
    int32_t n = b->record.playCount;
    return n >= 1 && n <= CARD_CHAIN_PLAYS ? &b->record.plays[n - 1] : nullptr;
}

// Both table rows share one flat array, side 1 starting at CARD_ROW_USED. The reference lets
// callers clear a flag in place; position is not checked here. CARDGAME_pickLowestOpponentCard
// reads the same array by hand position instead.
int8_t& mark(CardBattle* b, int32_t side, int32_t position) {
    return b->effectStep.eligible[(side & 1) * CARD_ROW_USED + position];
}

// The first matching row wins. An id without a row counts as 0, so such a card is weighed as doing
// no damage or giving no boost.
int32_t lookUp(const CardIdValue* rows, int32_t n, int32_t id) {
    for (int32_t i = 0; i < n; i++)
        if (rows[i].id == id) return rows[i].value;
    return 0;
}

int32_t lastPlayColor(CardBattle* b, CardScreen* s) {
    const CardPlay* prev = previousPlay(b);
    return prev ? s->getCardColor(s, prev->card) : 0;
}

int32_t anySlot(CardBattle* b, CardScreen* s, int32_t mask) { return CARDGAME_markSlotsByColor(b, s, 1, mask); }
int32_t anyPileCard(CardBattle* b, CardScreen* s, int32_t side, int32_t pile, int32_t mask) {
    return CARDGAME_markPileCardsByColor(b, s, side, pile, mask);
}

bool isCounterCard(const CardBattle* b, int32_t id) {
    // The list ends at 255 or with its last entry.
    for (int32_t i = 0; i < CARD_COUNTER_ENTRIES && b->counterCards[i] != COUNTER_END; i++)
        if (b->counterCards[i] == id) return true;
    return false;
}

// Has to run before CARDGAME_pickComputerTarget for the same card: the target code narrows the
// eligible flags it finds and never sets up new ones. The condition codes tested here are the
// leading numbers in the rows of CARDGAME_cardEffects.
bool usable(CardBattle* b, CardScreen* s, int32_t slot) {
    if (!CARDGAME_canPlayCardKind(b, slot)) return false;
    return CARDGAME_checkComputerCondition(b, s, CARDGAME_getEffectField(idOf(b, slot), 0, 0)) != 0;
}

// The first hand position from `from` on that takes a turn; -1 for none.
int32_t leadWith(CardBattle* b, CardScreen* s, int32_t kind) {
    const CardPile& p = pileOf(b, 1);
    // With no card of this kind the search starts at the hand count, so the loop is skipped and
    // the result is -1.
    for (int32_t i = CARDGAME_findOpponentHandKind(b, kind); i < handCount(b); i++) {
        if (planOf(b, p.hand[i]).kind != kind || !usable(b, s, p.hand[i])) continue;
        // A successful pick has already written its target into the open play, so the search must
        // stop here; trying a further card could overwrite that target.
        if (CARDGAME_pickComputerTarget(b, s, idOf(b, p.hand[i]))) return i;
    }
    return -1;
}

// The counter role only fixes where the search starts. From there on a card is judged by usable
// and by whether it finds a target, not by its plan kind.
int32_t counterWith(CardBattle* b, CardScreen* s) {
    const CardPile& p = pileOf(b, 1);
    for (int32_t i = CARDGAME_findOpponentHandKind(b, CARDGAME_planRoles.counter); i < handCount(b); i++)
        if (usable(b, s, p.hand[i]) && CARDGAME_pickComputerTarget(b, s, idOf(b, p.hand[i]))) return i;
    return -1;
}

// Damage against a boost (flip 0), a boost against damage (flip 1).
int32_t answerWith(CardBattle* b, CardScreen* s, int32_t previousKind, int32_t previousId) {
    const CardPile& p = pileOf(b, 1);
    // The reply is the opposite kind, and flip records which of the two cards does the damage: 0
    // for the computer's candidate, 1 for the player's previous card.
    const int32_t wanted = previousKind == KIND_BOOST ? KIND_DAMAGE : KIND_BOOST;
    const int32_t flip = previousKind == KIND_BOOST ? 0 : 1;
    for (int32_t i = CARDGAME_findOpponentHandKind(b, CARDGAME_planRoles.leadAfter); i < handCount(b); i++) {
        const CardPlan plan = planOf(b, p.hand[i]);
        const CardImage* card = cardOf(b, p.hand[i]);
        const bool answers = plan.kind == CARDGAME_planRoles.leadAfter || plan.kind == CARDGAME_planRoles.counter;
        // Both roles may answer, but only with the plan's flag set; leadWith does not ask for that
        // flag.
        if (!answers || !plan.flagged) continue;
        if (!card || card->kind != wanted || !usable(b, s, p.hand[i])) continue;
        if (CARDGAME_compareCards(b, previousId, idOf(b, p.hand[i]), flip)) return i;
    }
    return -1;
}

}  // namespace

int32_t CARDGAME_getCardLimit(int32_t id) { return lookUp(CARDGAME_cardLimits, CARD_LIMIT_ROWS, id); }
int32_t CARDGAME_getCardBonus(int32_t id) { return lookUp(CARDGAME_cardBonuses, CARD_BONUS_ROWS, id); }

// Returns the hand count rather than -1 when nothing matches, so callers can use the result
// directly as a loop start.
int32_t CARDGAME_findOpponentHandKind(CardBattle* b, int32_t kind) {
    const CardPile& p = pileOf(b, 1);
    for (int32_t i = 0; i < handCount(b); i++)
        if (planOf(b, p.hand[i]).kind == kind) return i;
    return handCount(b);
}

// Returns 1 with the chosen hand position flagged in marked and any target already in the open
// play, or 0 when the computer passes.
int32_t CARDGAME_pickComputerCard(CardBattle* b, CardScreen* s) {
    CardStep& st = b->effectStep;
    // Clears earlier choices first, so that a pass leaves no hand card flagged.
    for (int32_t i = 0; i < handCount(b) && i < CARD_DECK_SIZE; i++) st.marked[i] = 0;
    if (!newPlay(b)) return 0;
    int32_t chosen = -1;
    if (b->record.playCount == 0) {
        if (b->phase == CARD_PHASE_PLAYS_BEFORE) {
            chosen = leadWith(b, s, CARDGAME_planRoles.leadBefore);
        } else {
            if (b->keptCount & 1) return 0;
            // Outside the earlier phase the computer opens a chain only if its row is not ahead:
            // it passes when the player's row scores lower, and a tie still lets it lead.
            if (CARDGAME_scoreHand(b, 0, 0) < CARDGAME_scoreHand(b, 1, 0)) return 0;
            chosen = leadWith(b, s, CARDGAME_planRoles.leadAfter);
        }
    } else if (const CardPlay* prev = previousPlay(b)) {
        const int32_t prevId = idOf(b, prev->card);
        if (isCounterCard(b, prevId)) chosen = counterWith(b, s);
        const CardImage* prevCard = cardOf(b, prev->card);
        // A counter card has priority; damage or boost is tried only when no counter was found.
        // Against a previous card of any other kind, a counter is the only reply.
        if (chosen < 0 && prevCard && (prevCard->kind == KIND_BOOST || prevCard->kind == KIND_DAMAGE))
            chosen = answerWith(b, s, prevCard->kind, prevId);
    }
    if (chosen < 0 || chosen >= CARD_DECK_SIZE) return 0;
    st.marked[chosen] = 1;
    return 1;
}

// The slot masks are sums of bits; in CARDGAME_colorFlags colours 1 to 6 hold 4 to 128, together
// 252. So 764 is 512 + 252 and includes all six, while 700 is 764 - 64 and leaves out colour 5.
int32_t CARDGAME_checkComputerCondition(CardBattle* b, CardScreen* s, int32_t condition) {
    switch (condition) {
        case 112:
        case 115: case 116: case 117: case 118: case 119: case 120:
        case 121: case 122: case 123: case 124: case 125: case 126: return 1;
        case 113: return anyPileCard(b, s, 1, 2, 255);
        case 114: return anyPileCard(b, s, 0, 3, 255);
        case 127: return anyPileCard(b, s, 0, 2, 255);
        case 128:
        case 129: return anyPileCard(b, s, 1, 4, 255);
        case 130: return anyPileCard(b, s, 1, 3, 255);
        case 131: return previousPlay(b) != nullptr;
        // The colour is 0 without a previous play, but the explicit null test keeps this condition
        // from resting on that.
        case 132: return previousPlay(b) != nullptr && lastPlayColor(b, s) == 6;
        case 133:
        case 142: return anySlot(b, s, 508);
        case 135: return anySlot(b, s, 384);
        case 136:
        case 143: return anySlot(b, s, 764);
        case 137: return anySlot(b, s, 700);
        case 138: return anySlot(b, s, 640);
        case 139:
        case 144: return anySlot(b, s, 1020);
        case 140:
        case 149: return anySlot(b, s, 896);
        case 145: return anySlot(b, s, 1016);
        case 146: return anySlot(b, s, 1012);
        case 147: return anySlot(b, s, 784);
        case 148: return anySlot(b, s, 988);
        case 150: return anyPileCard(b, s, 1, 2, 253);
        // A code not listed, such as 134 or 141, makes the card unusable for the computer.
        default: return 0;
    }
}

// Returns 1 when the card can be played, with the target stored if the card needs one. Ids without
// a case need no aim here: they succeed and leave the target untouched.
int32_t CARDGAME_pickComputerTarget(CardBattle* b, CardScreen*, int32_t id) {
    CardPlay* play = newPlay(b);
    if (!play) return 0;
    switch (id) {
        case 7: case 9: case 26: case 55: case 57:
            CARDGAME_keepLowestSlot(b, 0);
            return CARDGAME_targetFlaggedSlot(b, 0);
        case 3: case 15: case 58: case 59:
            // These cards aim at the first card of the computer's own row, so an empty row makes
            // them unplayable.
            if (rowCount(b, 1) == 0) return 0;
            play->target = b->players[1].slots[0].order;
            return 1;
        case 21: case 46:
        case 56:
            // The reach is written out here and equals the CARDGAME_cardLimits entries (56 has 10,
            // 21 and 46 have 30). A change to that table does not reach this line.
            CARDGAME_unflagSlotsOver(b, 0, id == 56 ? 10 : 30, 0);
            CARDGAME_keepLowestSlot(b, 0);
            return CARDGAME_targetFlaggedSlot(b, 0);
        case 39: return CARDGAME_pickLowestOpponentCard(b);
        case 40: return CARDGAME_targetFlaggedSlot(b, 1);
        default: return 1;
    }
}

// Decides whether the candidate is a worthwhile reply to the previous play, according to how that
// play was aimed. A nonzero result means the target of the new play has been set.
int32_t CARDGAME_compareCards(CardBattle* b, int32_t previous, int32_t candidate, int32_t flip) {
    const CardPlay* prev = previousPlay(b);
    CardPlay* play = newPlay(b);
    if (!prev || !play) return 0;
    // The damage comes from the previous card when the computer boosts (flip 1) and from the
    // candidate when it attacks (flip 0); the boost comes from the other card.
    const int32_t damage = CARDGAME_getCardLimit(flip ? previous : candidate);
    const int32_t boost = CARDGAME_getCardBonus(flip ? candidate : previous);
    switch (prev->targetKind) {
        case 0:
            for (int32_t side = 0; side < 2; side++)
                for (int32_t i = 0; i < rowCount(b, side); i++) {
                    const CardSlot& slot = b->players[side].slots[i];
                    // Targets are stored as a card's order value, not its row position, so the
                    // aimed card has to be searched for in both rows.
                    if (slot.order != prev->target) continue;
                    // The card the previous play aimed at: damage that finishes a
                    // boosted card of the player's, or a boost that saves the
                    // computer's card from damage.
                    if (side != flip || !mark(b, side, i) || slot.hp > damage) return 0;
                    // The boost must lift the card above the damage. With damage 30 and boost 15,
                    // a card at 20 HP is saved because 20 > 15, but one at 15 HP would still fall,
                    // so the boost is not spent.
                    if (flip && slot.hp <= damage - boost) return 0;
                    play->target = slot.order;
                    return 1;
                }
            return 0;
        case 1:
        case 3:
            if (flip == 0) {
                // Reach is applied before the best victim is chosen. The other way round,
                // keepLowestSlot could settle on a card with too much HP and drop one the damage
                // can finish.
                CARDGAME_unflagSlotsOver(b, 0, damage, 0);
                CARDGAME_keepLowestSlot(b, 0);
                return CARDGAME_targetFlaggedSlot(b, 0);
            }
            if (prev->targetKind == 3 && CARDGAME_unflagSlotsOver(b, 1, damage, 0)) return CARDGAME_targetFlaggedSlot(b, 1);
            return 0;
        case 6:
            if (flip) return 0;
            CARDGAME_unflagSlotsOver(b, 0, damage, 0);
            CARDGAME_keepLowestSlot(b, 0);
            // Just one mark is left by now, so the colour test accepts or rejects that single
            // card; no other colour 3 card is tried.
            return CARDGAME_targetColor3Slot(b, nullptr, 0);
        case 7:
            if (!flip) return 0;
            CARDGAME_keepLowestSlot(b, 1);
            if (CARDGAME_unflagSlotsOver(b, 1, damage, 0)) return CARDGAME_targetColor4Slot(b, nullptr, 1);
            return 0;
        default: return 0;
    }
}

// Scores a table row as the AP and HP of its cards plus extras for copies of the same card. Bits
// of mask take row positions out; callers here pass 0 or a single bit, and the search below steps
// over just one excluded card at a time.
int32_t CARDGAME_scoreHand(CardBattle* b, int32_t side, int32_t mask) {
    const CardPlayer& row = b->players[side & 1];
    const int32_t count = rowCount(b, side);
    // Also protects the code below, which reads the first list entry without checking.
    if (count == 0) return 0;
    CardSortEntry list[CARD_ROW_USED];
    for (int32_t i = 0; i < count; i++) list[i] = CardSortEntry{(int16_t)i, (int16_t)idOf(b, row.slots[i].card)};
    // An exchange sort: a lower id may carry a card past an equal one.
    for (int32_t i = 0; i < count; i++)
        for (int32_t j = i + 1; j < count; j++)
            if (list[j].card < list[i].card) std::swap(list[i], list[j]);
    // k counts in sorted order while mask bits stand for row positions, hence the detour through
    // the entry's slot.
    auto excluded = [&](int32_t k) { return (mask >> list[k].slot & 1) != 0; };
    auto add = [&](int32_t k, int32_t& ap, int32_t& hp) {
        if (k >= count) return;
        ap += row.slots[list[k].slot].ap;
        hp += row.slots[list[k].slot].hp;
    };
    int32_t totalAp = 0, totalHp = 0, runAp = 0, runHp = 0, run = 0, skip = 0;
    // A run of copies counts again; four or more add the set bonus and end
    // the search.
    auto close = [&]() {
        // run counts matching neighbours, not cards: three copies make 2 and are added again, four
        // make 3 and also earn 20 AP and 20 HP, which is 40 in the final sum.
        if (run < 2) return false;
        totalAp += runAp;
        totalHp += runHp;
        if (run <= 2) return false;
        totalAp += SET_BONUS;
        totalHp += SET_BONUS;
        return true;
    };
    int32_t i = excluded(0) ? 1 : 0;
    add(0, runAp, runHp);
    while (i < count - 1) {
        if (excluded(i + 1)) {
            if (i == count - 2) break;
            // Stepping over an excluded card lets the copies on both sides of it still meet. For
            // sorted ids 5, 5, 5 with the middle one excluded, entry 0 is compared with entry 2.
            skip = 1;
        }
        const CardImage* card = cardOf(b, row.slots[list[i].slot].card);
        const int32_t next = i + skip + 1;
        // A card whose comboCard is 0 never forms a run, however many copies lie in the row.
        if (card && card->comboCard != 0 && next < count && list[i].card == list[next].card) {
            run++;
            add(i + skip, runAp, runHp);
        } else {
            const bool ended = close();
            run = runAp = runHp = 0;
            add(next, runAp, runHp);
            if (ended) break;
        }
        i += 1 + skip;
        skip = 0;
    }
    // Settles a run that reaches the end of the row. After an early end run is already 0, so
    // nothing is added twice.
    close();
    int32_t sum = totalAp + totalHp;
    for (int32_t k = 0; k < count; k++)
        if (!(mask >> k & 1)) sum += row.slots[k].ap + row.slots[k].hp;
    return sum;
}

// Leaves one mark, on the card whose loss hurts the row most, by scoring the row without each
// marked card. For two different cards worth 50 and 30, the row scores 30 without the first and 50
// without the second, so the first is kept.
void CARDGAME_keepLowestSlot(CardBattle* b, int32_t side) {
    int32_t keep = -1, lowest = 0;
    for (int32_t i = 0; i < rowCount(b, side); i++) {
        if (!mark(b, side, i)) continue;
        const int32_t score = CARDGAME_scoreHand(b, side, 1 << i);
        // On equal scores the later position wins.
        if (keep < 0 || score <= lowest) {
            keep = i;
            lowest = score;
        }
    }
    // Runs over the whole row width, so marks beyond the cards in play go too. With nothing
    // marked, keep stays -1 and the row ends up clear.
    for (int32_t i = 0; i < CARD_ROW_USED; i++)
        if (i != keep) mark(b, side, i) = 0;
}

// Takes the first marked card from the left; returns 0 when no card is marked or the chain has no
// free play.
int32_t CARDGAME_targetFlaggedSlot(CardBattle* b, int32_t side) {
    CardPlay* play = newPlay(b);
    for (int32_t i = 0; i < rowCount(b, side) && play; i++)
        if (mark(b, side, i)) {
            play->target = b->players[side & 1].slots[i].order;
            return 1;
        }
    return 0;
}

namespace {

int32_t targetColorSlot(CardBattle* b, int32_t side, int32_t color) {
    for (int32_t i = 0; i < rowCount(b, side); i++) {
        const CardImage* card = cardOf(b, b->players[side & 1].slots[i].card);
        // The marks of other colours are really cleared, not just passed over, so later steps no
        // longer see them.
        if (!card || card->color != color) mark(b, side, i) = 0;
    }
    return CARDGAME_targetFlaggedSlot(b, side);
}

}  // namespace

// The screen argument is unused in both colour variants, which is why CARDGAME_compareCards can
// pass null.
int32_t CARDGAME_targetColor3Slot(CardBattle* b, CardScreen*, int32_t side) { return targetColorSlot(b, side, 3); }
int32_t CARDGAME_targetColor4Slot(CardBattle* b, CardScreen*, int32_t side) { return targetColorSlot(b, side, 4); }

// Returns 0 when at least one marked card has HP of value or less, and 1 when none has, including
// when nothing was marked. With value 30, cards at 20, 30 and 40 HP keep the first two marks and
// give 0; cards at 40 and 50 give 1, and with keep 0 the second is marked again.
int32_t CARDGAME_unflagSlotsOver(CardBattle* b, int32_t side, int32_t value, int32_t keep) {
    int32_t last = -1, left = 0;
    for (int32_t i = 0; i < rowCount(b, side); i++) {
        if (!mark(b, side, i)) continue;
        last = i;
        if (b->players[side & 1].slots[i].hp > value) mark(b, side, i) = 0;
        else left++;
    }
    if (left) return 0;
    // Nothing within reach: the last card that was marked stays the aim.
    if (keep == 0 && last >= 0) mark(b, side, last) = 1;
    return 1;
}

int32_t CARDGAME_isSlotWithin(CardBattle* b, int32_t side, int32_t position, int32_t value) {
    // The range test must come first, because mark does not check the position.
    if (position < 0 || position >= rowCount(b, side)) return 0;
    return mark(b, side, position) && b->players[side & 1].slots[position].hp <= value;
}

// Aims at the eligible card of lowest rank in the computer's hand. The first one wins a tie, and a
// card without an image or with a rank of 500 or more is never chosen.
int32_t CARDGAME_pickLowestOpponentCard(CardBattle* b) {
    const CardPile& p = pileOf(b, 1);
    CardPlay* play = newPlay(b);
    int32_t best = -1, rank = UNRANKED;
    for (int32_t i = 0; i < handCount(b) && i < CARD_DECK_SIZE; i++) {
        if (!b->effectStep.eligible[i]) continue;
        const CardImage* card = cardOf(b, p.hand[i]);
        const int32_t r = card ? (int32_t)card->rank : (int32_t)UNRANKED;
        if (r < rank) {
            rank = r;
            best = i;
        }
    }
    if (best < 0 || !play) return 0;
    // Unlike the row targets, this stores the low byte of the card's table slot, not an order
    // value.
    play->target = (uint8_t)(p.hand[best] & 0xFF);
    return 1;
}
