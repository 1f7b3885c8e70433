// Drawing helpers of the card battle screen: every element is drawn on layer
// 256 from one of the two sprite sheets of file 605, fetched from the file
// cache each time, and the game's texts come from its language text files.
#pragma once

#include <cstdint>

#include "cardgame/card_battle.h"

struct CardImage;
struct TextWindow;

enum CardSheet { CARD_SHEET_FRAMES = 2, CARD_SHEET_PARTS = 3 };

enum {
    CARD_TEXT_BATTLE = 15,
    CARD_TEXT_NAMES = 22,
    CARD_TEXT_CARDS = 29,
    CARD_TEXT_OPPONENTS = 43,
    CARD_TEXT_PRIZES = 106,
};

// Scaling about a pivot; a null scale draws unscaled.
struct CardScale {
    int32_t x, y;
    int32_t pivotX, pivotY;
};

// Draws frame `frame` of a sheet at (x, y) with palette row `row`.
void cardDrawSheet(int32_t sheet, int32_t frame, int32_t x, int32_t y, int32_t row, int32_t depth,
                   const CardScale* scale);
// The picture of image slot `index`, rewritten into the picture sheet and
// drawn from the card image area with the alternative palette base.
void cardDrawPicture(int32_t index, int32_t x, int32_t y, const CardScale* scale);
// Shows entry `entry` of text file `base` + LANGUAGE at (x, y); a missing
// entry hides the window.
void cardShowText(TextWindow* w, int32_t base, int32_t entry, int32_t x, int32_t y);
void cardHideText(TextWindow* w);
// The card record behind an image slot (null for a slot outside the table
// or a card no file holds).
const CardImage* cardRecordOfSlot(const CardScreen* s, int32_t slot);
