// The card drawer: a collectible card's record (stats and 32 x 32 face), the
// upload of its face into a cell of a video-memory area, its sprite, and its
// class. Every operation acts on the drawer most recently initialised or bound.
#pragma once

#include <cstdint>

#include "engine/gfx.h"

enum {
    CARD_IMAGE_BYTES = 1580,
    CARD_TIM_BYTES = 1568,
    CARD_RECORDS_PER_FILE = 64,
    CARD_IMAGE_FILE_COUNT = 5,
    CARD_KIND_COUNT = 17,
};

struct CardImage {
    uint8_t color, ap, hp, kind;
    uint8_t reserved4;
    uint8_t points, level;
    uint8_t reserved7;
    int16_t rank;
    int16_t comboCard;
    uint8_t tim[CARD_TIM_BYTES];  // 32 x 32 texels of 8 bits, 256 colours
};
static_assert(sizeof(CardImage) == CARD_IMAGE_BYTES, "a card record is 1580 bytes");

struct CardDrawer {
    const CardImage* card;
    int32_t imageX, imageY;  // x in 16-bit units
    int32_t clutX, clutY;
    int32_t cellX, cellY;
    int32_t clutStride;
    int32_t semiTrans;
    Layer* layer;
    OT_TAG* ot;

    void (*setCard)(int32_t id);
    void (*loadImage)();
    void (*draw)(int32_t x, int32_t y);
    void (*setLayer)(int32_t layerId, int32_t depth);
    void (*setImagePos)(int32_t x, int32_t y);
    void (*setClutPos)(int32_t x, int32_t y);
    void (*setCell)(int32_t x, int32_t y);
    void (*setClutStride)(int32_t rows);
    void (*setSemiTrans)(int32_t flag);
    int32_t (*getKind)();
};

extern CardDrawer* CARD_DRAWER;
extern const int32_t CARD_IMAGE_FILES[CARD_IMAGE_FILE_COUNT];
extern const uint8_t CARD_KINDS[CARD_KIND_COUNT];

void initCardDrawer(CardDrawer* drawer);
void bindCardDrawer(CardDrawer* drawer);
// A card file that cannot be read, or too short for the record, leaves no
// card (one line on channel "cards"); loading, drawing and classing then do
// nothing and answer 0.
void cardDrawerSetCard(int32_t id);
void cardDrawerLoadImage();
void cardDrawerDraw(int32_t x, int32_t y);
void cardDrawerSetLayer(int32_t layerId, int32_t depth);
void cardDrawerSetImagePos(int32_t x, int32_t y);
void cardDrawerSetClutPos(int32_t x, int32_t y);
void cardDrawerSetCell(int32_t x, int32_t y);
void cardDrawerSetClutStride(int32_t rows);
void cardDrawerSetSemiTrans(int32_t flag);
int32_t cardDrawerGetKind();
