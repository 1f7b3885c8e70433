// The sprite drawer: draws one frame of a sprite sheet into a layer, as
// sprites with one texture-page change per run of equal pages, or, scaled or
// rotated about a pivot, as textured quadrilaterals. Every operation acts on
// the drawer most recently bound.
#pragma once

#include <cstdint>

#include "engine/gfx.h"
#include "libgte.h"

enum { SPRITE_PART_BYTES = 14, SPRITE_OPAQUE = -1 };

struct SpriteDrawer {
    Layer* layer;
    OT_TAG* ot;
    int32_t tpageX, tpageY;      // x in 16-bit units
    int32_t clutX, clutY;        // palettes of 4-bit parts
    int32_t altClutX, altClutY;  // palettes of 8-bit parts, y stored minus 256
    int32_t clutRow;
    int32_t followScroll;
    CVECTOR color;
    int32_t transformDirty;
    int32_t pivotX, pivotY;
    VECTOR scale;  // 4096 = 1.0
    SVECTOR rot;   // 4096 = a full turn
    MATRIX matrix;

    SpriteDrawer* (*bind)(SpriteDrawer* drawer);
    void (*setTexture)(int32_t x, int32_t y);
    void (*setAltClut)(int32_t x, int32_t y);
    void (*setLayerId)(int32_t layerId, int32_t depth);
    void (*setLayer)(Layer* layer, int32_t depth);
    void (*draw)(const uint8_t* sheet, int32_t frameId, int32_t x, int32_t y);
    void (*setClutRow)(int32_t row);
    void (*setScale)(int32_t x, int32_t y, int32_t z);
    void (*setRotation)(int32_t x, int32_t y, int32_t z);
    void (*setPivot)(int32_t x, int32_t y);
    void (*setFollowScroll)(int32_t flag);
    void (*setColor)(CVECTOR color);
};

extern SpriteDrawer* SPRITE_DRAWER;

void initSpriteDrawer(SpriteDrawer* drawer);
// The record of frame `frameId` in a sheet (s16 part count, row, blend, then
// per part s16 index, x, y), or null when the sheet has no such frame or the
// record, or a part it names, runs past the sheet. A sheet ends where the
// cached file or heap block holding it ends.
const uint8_t* spriteSheetFrame(const uint8_t* sheet, int32_t frameId);
SpriteDrawer* bindSpriteDrawer(SpriteDrawer* drawer);
void spriteDrawerSetTexture(int32_t x, int32_t y);
void spriteDrawerSetAltClut(int32_t x, int32_t y);
void spriteDrawerSetLayerId(int32_t layerId, int32_t depth);
void spriteDrawerSetLayer(Layer* layer, int32_t depth);
// A frame id the sheet does not list draws nothing (one line on channel
// "gfx"); so does a drawer without a layer, and a frame whose offsets, counts
// or parts run past the sheet (named once on "gfx").
void spriteDrawerDraw(const uint8_t* sheet, int32_t frameId, int32_t x, int32_t y);
void spriteDrawerSetClutRow(int32_t row);
void spriteDrawerSetScale(int32_t x, int32_t y, int32_t z);
void spriteDrawerSetRotation(int32_t x, int32_t y, int32_t z);
void spriteDrawerSetPivot(int32_t x, int32_t y);
void spriteDrawerSetFollowScroll(int32_t flag);
void spriteDrawerSetColor(CVECTOR color);

// The console GPU's texture-page word of a sprite part (mode 0 4-bit, 1 8-bit;
// blend -1 opaque).
uint16_t spritePartPage(int32_t tpageX, int32_t tpageY, int32_t u, int32_t mode, int32_t blend);
