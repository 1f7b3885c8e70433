// Values and helpers most of the card battle's steps share: the pad buttons
// they answer to, the scale of one (4.12 fixed point), the highest value a
// card shows, the gap between two cards of a row (41 pixels, 24.8 fixed
// point), and the look-ups of piles, cards and rows. Their sounds are the
// menus' shared ones.
#pragma once

#include <cstdint>

#include "cardgame/card_battle.h"
#include "engine/system.h"
#include "shared/menu_sounds.h"

enum {
    BUTTON_UP = 1 << 4,
    BUTTON_RIGHT = 1 << 5,
    BUTTON_DOWN = 1 << 6,
    BUTTON_LEFT = 1 << 7,
    BUTTON_CONFIRM = 1 << 13,
    BUTTON_CANCEL = 1 << 14,
    FULL = 4096,
    VALUE_MAX = 99,
    CARD_STEP = 41 * 256,
};

// The pile of a side (only its low bit counts).
inline CardPile& pileOf(CardBattle* b, int32_t side) { return b->sides[side & 1].pile; }
// The card record behind an image slot (null for none).
inline const CardImage* cardOf(const CardBattle* b, int32_t slot) { return CARDGAME_cardOfSlot(b->cards, slot); }
// How many of a side's row slots are in use, at most the six a row shows.
inline int32_t rowCount(const CardBattle* b, int32_t side) {
    int32_t n = b->players[side & 1].slotCount;
    return n < CARD_ROW_USED ? n : (int32_t)CARD_ROW_USED;
}
// Where a side's row starts on the screen of the running video standard.
inline int32_t rowX(int32_t side) { return CARDGAME_slotRowPositions[SHIFT_PAL_SCREEN ? 1 : 0][side * 2]; }
inline int32_t rowY(int32_t side) { return CARDGAME_slotRowPositions[SHIFT_PAL_SCREEN ? 1 : 0][side * 2 + 1]; }
// Whether a card animation is still playing.
inline bool animating(const CardBattle* b) { return b->anim.current != CARD_ANIM_NONE; }
