/*
 * Uploads a card's face to video memory and draws it from there as a 32 by 32 sprite. The calls
 * share one bound CardDrawer, which must be set before the setters run. Loading and drawing both
 * work out the place of the image and palette from the same position, cell and stride fields, so
 * these must not change between the two unless another loaded cell is meant. Drawing also needs a
 * layer, and does nothing without one.
 */
#include "engine/card_drawer.h"

#include <cstring>

#include "engine/file.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/tim_loader.h"
#include "pc/card_ext.h"

CardDrawer* CARD_DRAWER;

// Card ids run through these files in this order, a fixed number of records in each.
const int32_t CARD_IMAGE_FILES[CARD_IMAGE_FILE_COUNT] = {2038, 2039, 2040, 2041, 2042};
const uint8_t CARD_KINDS[CARD_KIND_COUNT] = {0, 1, 1, 1, 2, 1, 1, 2, 2, 1, 1, 2, 1, 1, 2, 0, 0};

namespace {

// Ids start at 1, so id 1 is record 0 of the first file; a lower id gives that record too. An id
// past the last file falls back to the first file but keeps its remainder as the record number.
const CardImage* discRecord(int32_t id) {
    int32_t fileIndex = 0, record = 0;
    if (id >= 1) {
        fileIndex = (id - 1) / CARD_RECORDS_PER_FILE;
        record = (id - 1) % CARD_RECORDS_PER_FILE;
        if (fileIndex >= CARD_IMAGE_FILE_COUNT) fileIndex = 0;
    }
    int32_t file = CARD_IMAGE_FILES[fileIndex];
    const uint8_t* data = FILE_CACHE.load(file);
    int32_t sectors = 0;
    // The record's end, not just its start, must lie within the cached sectors; the 64-bit product
    // keeps the comparison from overflowing.
    if (data && fileCacheHeld(file, &sectors) == data &&
        (int64_t)(record + 1) * CARD_IMAGE_BYTES <= (int64_t)sectors * 2048)
        return (const CardImage*)(data + (size_t)record * CARD_IMAGE_BYTES);
    plogLine(kLogCards, "card %d: file %d does not hold record %d\n", id, file, record);
    return nullptr;
}

// A record read from a cached card file (a mod's card lies elsewhere).
bool inCardFile(const CardImage* c) {
    const uint8_t* at = (const uint8_t*)c;
    for (int32_t file : CARD_IMAGE_FILES) {
        int32_t sectors = 0;
        const uint8_t* data = fileCacheHeld(file, &sectors);
        if (data && at >= data && at < data + (size_t)sectors * 2048) return true;
    }
    return false;
}

}  // namespace

void initCardDrawer(CardDrawer* d) {
    memset(d, 0, sizeof *d);
    d->setCard = cardDrawerSetCard;
    d->loadImage = cardDrawerLoadImage;
    d->draw = cardDrawerDraw;
    d->setLayer = cardDrawerSetLayer;
    d->setImagePos = cardDrawerSetImagePos;
    d->setClutPos = cardDrawerSetClutPos;
    d->setCell = cardDrawerSetCell;
    d->setClutStride = cardDrawerSetClutStride;
    d->setSemiTrans = cardDrawerSetSemiTrans;
    d->getKind = cardDrawerGetKind;
    d->clutStride = 8;
    bindCardDrawer(d);
}

void bindCardDrawer(CardDrawer* d) { CARD_DRAWER = d; }

void cardDrawerSetCard(int32_t id) {
    // An added card image takes precedence over the disc record of the same id.
    const CardImage* added = id >= 1 ? pcCardImage(id) : nullptr;
    CARD_DRAWER->card = added ? added : discRecord(id);
}

void cardDrawerLoadImage() {
    CardDrawer* d = CARD_DRAWER;
    if (!d->card) return;
    TimLoader* previous = TIM_LOADER;
    TimLoader loader;
    initTimLoader(&loader);
    // Positions count 16-bit words of video memory: a face 32 pixels wide at 8 bits per pixel
    // takes 16 words, hence 16 per cell across but 32 per cell down.
    timLoaderSetImagePos(d->imageX + 16 * d->cellX, d->imageY + 32 * d->cellY);
    // Each cell has a palette row: with the initial stride of 8, cell (2, 3) uses row clutY + 19.
    // A stride smaller than the number of cells in a column would make rows collide.
    timLoaderSetClutPos(d->clutX, d->clutY + d->cellX * d->clutStride + d->cellY);
    // A disc card's face goes through the loader's own load, which serves an
    // edited or modded face in its place; a mod's record is bounded by itself.
    if (inCardFile(d->card))
        timLoaderLoad(d->card->tim);
    else
        timUpload(d->card->tim, CARD_TIM_BYTES);
    // The loader lives on this stack: the one bound before takes over again.
    TIM_LOADER = previous;
}

void cardDrawerDraw(int32_t x, int32_t y) {
    CardDrawer* d = CARD_DRAWER;
    if (!d->card || !d->ot) return;
    // The sprite and its page command lie back to back in the primitive buffer; the setPrim at the
    // end moves past both.
    uint8_t* at = (uint8_t*)GFX.funcs.getPrim();
    SPRT* s = (SPRT*)at;
    DR_TPAGE* page = (DR_TPAGE*)(at + sizeof(SPRT));
    setSprt(s);
    setSemiTrans(s, d->semiTrans);
    setRGB0(s, 128, 128, 128);
    setXY0(s, (short)x, (short)y);
    // Texture pages start every 64 words, which is four cells. Cell column 5 lies 80 words in, so
    // the page starts at 64 and u is 32. This relies on imageX being a multiple of 64.
    setUV0(s, (uint8_t)(32 * (d->cellX % 4)), (uint8_t)(32 * d->cellY));
    setWH(s, 32, 32);
    s->clut = (uint16_t)((d->clutY + d->cellX * d->clutStride + d->cellY) * 64 + ((d->clutX / 16) & 0x3F));
    addPrim(d->ot, s);
    // addPrim puts a primitive at the front of its entry, so the page command added second is
    // carried out before the sprite that needs it.
    SetDrawTPage(page, 0, 1, GetTPage(1, 1, d->imageX + 16 * d->cellX, d->imageY));
    addPrim(d->ot, page);
    GFX.funcs.setPrim(at + sizeof(SPRT) + sizeof(DR_TPAGE));
}

// A missing layer clears the ordering-table entry, which turns drawing off until a valid layer is
// set.
void cardDrawerSetLayer(int32_t layerId, int32_t depth) {
    Layer* layer = GFX.funcs.getLayer(layerId);
    CARD_DRAWER->layer = layer;
    CARD_DRAWER->ot = layer ? layer->getOtEntry(layer, depth) : nullptr;
}

void cardDrawerSetImagePos(int32_t x, int32_t y) {
    CARD_DRAWER->imageX = x;
    CARD_DRAWER->imageY = y;
}

void cardDrawerSetClutPos(int32_t x, int32_t y) {
    CARD_DRAWER->clutX = x;
    CARD_DRAWER->clutY = y;
}

void cardDrawerSetCell(int32_t x, int32_t y) {
    CARD_DRAWER->cellX = x;
    CARD_DRAWER->cellY = y;
}

void cardDrawerSetClutStride(int32_t rows) { CARD_DRAWER->clutStride = rows; }

void cardDrawerSetSemiTrans(int32_t flag) { CARD_DRAWER->semiTrans = flag; }

int32_t cardDrawerGetKind() {
    const CardImage* c = CARD_DRAWER->card;
    if (!c || c->kind >= CARD_KIND_COUNT) return 0;
    return CARD_KINDS[c->kind];
}
