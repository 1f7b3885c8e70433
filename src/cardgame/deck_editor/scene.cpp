// The deck editor's entry and what its screens share: the files, the sprite
// drawer over the shop's sheet and the card drawer over the deck's cells.
#include "cardgame/deck_editor.h"

#include "engine/file.h"
#include "engine/pad.h"
#include "pc/ext_tables.h"
#include "pc/tim_loader.h"

namespace {

// One drawer serves every depth: deckDrawer sets it up afresh on each call, so a pointer kept from
// an earlier call draws at the newest depth.
SpriteDrawer gDrawer;
CardDrawer gCards;
// Stands in for the sheet when the cache has no entry, so deckSheet never returns null.
const uint8_t NO_FRAMES[8] = {};
const int32_t TEXTS[4] = {CRDDEK_NAME_BASE, CRDDEK_CARD_TEXT_BASE, CRDDEK_TEXT_BASE, CRDDEK_KEY_TEXT_BASE};

}  // namespace

MENU_KIT_SCENE(STCRDDEK_updateScene, STCRDDEK_start, STCRDDEK_kit)

void STCRDDEK_loadFiles() {
    static TimLoader loader;  // stays bound after the load
    initTimLoader(&loader);
    loader.setImagePos(640, 0);
    if (const uint8_t* archive = FILE_CACHE.getEntry((uint32_t)CRDDEK_ARCHIVE_FILE << 16 | 0)) loader.loadArchive(archive);
    for (int32_t file : CARD_IMAGE_FILES) FILE_CACHE.request(file);
    for (int32_t base : TEXTS) FILE_CACHE.request(base + LANGUAGE);
    FILE_CACHE.request(CRDDEK_KEYS_FILE);
}

// Waits for the texts and the keys file only; the card images requested alongside them are not
// checked here.
int32_t STCRDDEK_filesLoading() {
    for (int32_t base : TEXTS)
        if (FILE_CACHE.isLoading(base + LANGUAGE)) return 1;
    return FILE_CACHE.isLoading(CRDDEK_KEYS_FILE) ? 1 : 0;
}

const uint8_t* deckSheet() {
    const uint8_t* sheet = FILE_CACHE.getEntry((uint32_t)CRDDEK_SHEET_FILE << 16 | 0);
    return sheet ? sheet : NO_FRAMES;
}

SpriteDrawer* deckDrawer(int32_t depth) {
    initSpriteDrawer(&gDrawer);
    gDrawer.setLayerId(MENU_LAYER, depth);
    gDrawer.setTexture(640, 0);
    return &gDrawer;
}

CardDrawer* deckCards(int32_t depth) {
    static bool made = false;
    // The set-up runs once; later calls only bind the drawer again and restore its positions and
    // layer.
    if (!made) initCardDrawer(&gCards), made = true;
    bindCardDrawer(&gCards);
    gCards.setImagePos(320, 256);
    gCards.setClutPos(768, 256);
    gCards.setLayer(MENU_LAYER, depth);
    return &gCards;
}

// Accepts 1 to pcCardTotal() - 1 and gives null otherwise. Looking a card up also selects it in
// the shared card drawer, at depth 5.
const CardImage* deckCard(int32_t card) {
    if (card < 1 || card >= pcCardTotal()) return nullptr;
    CardDrawer* d = deckCards(5);
    d->setCard(card);
    return d->card;
}

// Gives 1 to CRDDEK_COLOURS, or 0 for no card or a colour outside that range, so callers can test
// for 0 and index with colour - 1.
int32_t deckCardColour(int32_t card) {
    const CardImage* c = deckCard(card);
    return c && c->color >= 1 && c->color <= CRDDEK_COLOURS ? c->color : 0;
}
