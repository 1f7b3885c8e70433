// Card identity, one rule for every card screen: a card id is 0-based, its
// number (id + 1) is what decks, the opponent file and the card drawer take.
#pragma once

#include <cstdint>

enum {
    CARD_FIRST_COLLECTIBLE = 1,  // numbers 1-314 can be collected
    CARD_LAST_COLLECTIBLE = 314,
    CARD_COIN_NUMBER_A = 315,  // the two coin cards of the first-player draw
    CARD_COIN_NUMBER_B = 316,
    CARD_FIRST_ADDED = 317,  // numbers 317-1023 are cards a mod adds
    CARD_LAST_ADDED = 1023,
    CARD_COLOR_FIRST = 1,  // card colours 1-6; only 1-5 have colour values
    CARD_COLOR_LAST = 6,
    CARD_COLOR_VALUES = 5,
};

inline int32_t cardNumberOf(int32_t id) { return id + 1; }
inline int32_t cardIdOf(int32_t number) { return number - 1; }
inline bool cardColorValid(int32_t color) { return color >= CARD_COLOR_FIRST && color <= CARD_COLOR_LAST; }
// A colour that has a colour value (points of colour 1-5).
inline bool cardColorHasValue(int32_t color) { return color >= CARD_COLOR_FIRST && color <= CARD_COLOR_VALUES; }
