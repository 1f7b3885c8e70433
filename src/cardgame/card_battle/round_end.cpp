// Scoring at the round's end: card sets on a row.
#include "cardgame/card_battle.h"

#include <utility>

#include "engine/card_drawer.h"

int32_t CARDGAME_findCardSet(CardBattle* b, int32_t side, int32_t start) {
    const CardPlayer& row = b->players[side & 1];
    int32_t n = row.slotCount < CARD_ROW_USED ? row.slotCount : (int32_t)CARD_ROW_USED;
    CardSortEntry pairs[CARD_ROW_USED];
    for (int32_t i = 0; i < n; i++) {
        int16_t slot = row.slots[i].card;
        pairs[i] = CardSortEntry{(int16_t)i, slot >= 0 && slot < CARD_ID_TABLE ? b->cards[slot] : (int16_t)-1};
    }
    for (int32_t i = 0; i + 1 < n; i++)
        for (int32_t j = i + 1; j < n; j++)
            if (pairs[i].card > pairs[j].card) std::swap(pairs[i], pairs[j]);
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
    if (count <= 1) return -1;
    for (int32_t k = 0; k < n; k++) b->effectStep.eligible[k] = 0;
    for (int32_t k = i - count; k <= i; k++) b->effectStep.eligible[pairs[k].slot] = 1;
    b->effectStep.vars[4] = combo;
    return i + 1;
}
