// The card shop's entry, its files and what its screens share: the sprite
// drawer over the shop's sheet and the card drawer over the grid's cells.
#include "cardgame/card_shop.h"

#include "engine/file.h"
#include "engine/pad.h"
#include "pc/ext_tables.h"
#include "pc/text_fit.h"
#include "pc/tim_loader.h"

namespace {

// Asks for the shop's files and hands its screens two shared drawers. Each call sets depth and
// texture place again and returns the same object, so a later call also changes what an earlier
// pointer draws with. Loading only requests the texts; filesLoading must report 0 before they are
// read.
SpriteDrawer gDrawer;
CardDrawer gCards;
const uint8_t NO_FRAMES[8] = {};
const int32_t TEXTS[5] = {CRDSHP_TEXT_BASE, CRDSHP_NAME_BASE, CRDSHP_CARD_TEXT_BASE, CRDSHP_TITLE_BASE,
                          CRDSHP_ITEM_NAME_BASE};

}  // namespace

MENU_KIT_SCENE(STCRDSHP_updateScene, STCRDSHP_start, STCRDSHP_kit)

void STCRDSHP_loadFiles() {
    static TimLoader loader;  // stays bound after the load
    initTimLoader(&loader);
    loader.setImagePos(640, 0);
    if (const uint8_t* archive = FILE_CACHE.getEntry((uint32_t)CRDSHP_ARCHIVE_FILE << 16 | 0)) loader.loadArchive(archive);
    for (int32_t base : TEXTS) FILE_CACHE.request(base + LANGUAGE);
}

int32_t STCRDSHP_filesLoading() {
    for (int32_t base : TEXTS)
        if (FILE_CACHE.isLoading(base + LANGUAGE)) return 1;
    return 0;
}

const uint8_t* cshopSheet() {
    const uint8_t* sheet = FILE_CACHE.getEntry((uint32_t)CRDSHP_SHEET_FILE << 16 | 0);
    return sheet ? sheet : NO_FRAMES;
}

SpriteDrawer* cshopDrawer(int32_t depth) {
    pcFitSprite_cshop(&gDrawer);
    gDrawer.setLayerId(MENU_LAYER, depth);
    gDrawer.setTexture(640, 0);
    return &gDrawer;
}

void cshopScale(SpriteDrawer* d, const PanelAnim& p, int32_t px, int32_t py) {
    // Only the width follows the level, with 4096 as full size: a level of 1024 draws a quarter of
    // the width, drawn in towards the pivot.
    d->setScale(p.level < PANEL_LEVEL_MAX ? p.level : 4096, 4096, 4096);
    d->setPivot(px, py);
}

CardDrawer* cshopCards(int32_t depth) {
    static bool made = false;
    if (!made) initCardDrawer(&gCards), made = true;
    bindCardDrawer(&gCards);
    gCards.setImagePos(320, 256);
    gCards.setClutPos(768, 256);
    gCards.setLayer(MENU_LAYER, depth);
    return &gCards;
}

const CardImage* cshopCard(int32_t card) {
    // Numbers run from 1 to the total less one, so an empty entry of 0 gives null here and never
    // reaches the drawer.
    if (card < 1 || card >= pcCardTotal()) return nullptr;
    CardDrawer* d = cshopCards(6);
    d->setCard(card);
    return d->card;
}
