/*
 * Draws sprites, numbers and texts for the card battle. Sheet frames and card pictures both end in
 * drawWith, which sets up a temporary sprite drawer and restores the previous one; numbers reach
 * it one figure at a time through cardDrawSheet. Pictures have no ready-made sheet, so a small one
 * is built in the shared CARDGAME_pictureSheet buffer, which each picture overwrites.
 */
#include "draw.h"

#include <cstring>

#include "engine/file.h"
#include "engine/sprite.h"
#include "engine/text.h"
#include "engine/text_window.h"
#include "shared/le_bytes.h"

namespace {

enum { FRAMES_TEX_X = 640, PARTS_TEX_X = 832, PICTURE_TEX_X = 320, PICTURE_TEX_Y = 256, PICTURE_CLUT_X = 768 };



void drawWith(const uint8_t* sheet, int32_t frame, int32_t texX, int32_t texY, int32_t x, int32_t y, int32_t row,
              int32_t depth, const CardScale* scale, bool altClut) {
    // A sheet that the file cache could not supply arrives as null and is skipped.
    if (!sheet) return;
    SpriteDrawer* previous = SPRITE_DRAWER;
    SpriteDrawer d;
    initSpriteDrawer(&d);
    d.setLayerId(CARD_SCREEN_LAYER, depth);
    d.setTexture(texX, texY);
    if (altClut) d.setAltClut(PICTURE_CLUT_X, PICTURE_TEX_Y);
    d.setClutRow(row);
    if (scale) {
        d.setPivot(scale->pivotX, scale->pivotY);
        d.setScale(scale->x, scale->y, 4096);
    }
    d.draw(sheet, frame, x, y);
    SPRITE_DRAWER = previous;
}

}  // namespace

void cardDrawSheet(int32_t sheet, int32_t frame, int32_t x, int32_t y, int32_t row, int32_t depth,
                   const CardScale* scale) {
    const uint8_t* data = FILE_CACHE.getEntry(fileEntryKey(CARD_SCREEN_FILE, sheet));
    drawWith(data, frame, sheet == CARD_SHEET_PARTS ? PARTS_TEX_X : FRAMES_TEX_X, 0, x, y, row, depth, scale, false);
}

void cardDrawPicture(int32_t index, int32_t x, int32_t y, const CardScale* scale) {
    // One part (the slot's 32 x 32 cell of 8-bit texels, palette base
    // (0, 256)), one opaque frame that takes palette row `index` and places
    // the part at (4, 2).
    uint8_t* s = CARDGAME_pictureSheet;
    memset(s, 0, sizeof CARDGAME_pictureSheet);
    // Three 32-bit offsets fill bytes 0 to 11, so the part record starts at 12 and its seven
    // 16-bit values end at 26. Index 10 gives a cell at (32, 64): eight cells down, then the next
    // column.
    leSet32(s, 12);
    const int32_t part[7] = {32 * (index / 8), 32 * (index % 8), 32, 32, 0, 256, 1};
    for (int i = 0; i < 7; i++) leSet16(s + 12 + 2 * i, part[i]);
    leSet32(s + 4, 26);
    s[26] = 0;
    leSet32(s + 8, 28);
    leSet16(s + 28, 1);
    leSet16(s + 30, index);
    leSet16(s + 32, SPRITE_OPAQUE);
    leSet16(s + 34, 0);
    leSet16(s + 36, 4);
    leSet16(s + 38, 2);
    drawWith(s, 0, PICTURE_TEX_X, PICTURE_TEX_Y, x, y, 0, 1, scale, true);
}

void cardShowText(TextWindow* w, int32_t base, int32_t entry, int32_t x, int32_t y) {
    if (!w) return;
    const uint8_t* text = entry >= 0 ? getGameString(base, entry) : nullptr;
    if (!text) {
        w->setVisible(w, 0);
        return;
    }
    w->setPos(w, (int16_t)x, (int16_t)y);
    w->setText(w, text);
}

void cardHideText(TextWindow* w) {
    if (w) w->setVisible(w, 0);
}

void CARDGAME_drawNumber(const CardNumber* n, int32_t scaled) {
    CardScale scale = {n->scaleX, n->scaleY, n->pivotX, n->pivotY};
    int32_t left = n->value < 0 ? -n->value : n->value;
    for (int32_t i = 0; i < n->count; i++) {
        int32_t figure = left % 10;
        // Figures come out from the right. The test for left >= 10 keeps inner zeros: 105 draws
        // its 0 because 10 is still left, while 7 in three places draws one figure. The first is
        // always drawn, so 0 shows; a minus sign never is.
        if (i == 0 || n->leadingZeros || figure != 0 || left >= 10)
            cardDrawSheet(CARD_SHEET_PARTS, 20 + figure, n->x + 7 * (n->count - 1 - i), n->y, 0, n->depth,
                          scaled ? &scale : nullptr);
        left /= 10;
    }
}
