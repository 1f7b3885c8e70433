// The shop's scene root and files, the stock lookup, and the pieces every
// part of the shop shares: its sheets and texts, the pad masks it reads, its
// sprite drawer, panel scaling, text windows and cursors.
#include "menus/item_shop.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/items.h"
#include "engine/pad.h"
#include "engine/text_boxes.h"
#include "engine/text_window.h"
#include "pc/ext_tables.h"
#include "pc/text_fit.h"
#include "pc/tim_loader.h"

namespace {

const int32_t SHOP_TEXT_FILES[4] = {SHOP_TEXT_BASE, SHOP_ITEM_NAME_BASE, SHOP_ITEM_DESC_BASE, SHOP_NAME_BASE};

SpriteDrawer gDrawer;

// What a sheet missing from the disc draws: a sheet of no frames.
const uint8_t NO_FRAMES[8] = {};

const uint8_t* sheetOr(const uint8_t* sheet) { return sheet ? sheet : NO_FRAMES; }

}  // namespace

MENU_KIT_SCENE(STITSHOP_updateScene, STITSHOP_start, STITSHOP_kit)

ScreenFade* STITSHOP_createFader() { return menuCreateFader(&STITSHOP_kit); }

void STITSHOP_loadFiles() {
    static TimLoader loader;  // stays bound after the load
    initTimLoader(&loader);
    loader.setImagePos(640, 256);
    if (const uint8_t* archive = FILE_CACHE.getEntry((uint32_t)SHOP_ARCHIVE_FILE << 16 | 0)) loader.loadArchive(archive);
    for (int32_t base : SHOP_TEXT_FILES) FILE_CACHE.request(base + LANGUAGE);
}

int32_t STITSHOP_filesLoading() {
    for (int32_t base : SHOP_TEXT_FILES)
        if (FILE_CACHE.isLoading(base + LANGUAGE)) return 1;
    return 0;
}

const int16_t* STITSHOP_getShopItems(int32_t shop) {
    // The table has one row per shop; a number past it reads nothing.
    if (shop < 0 || shop >= SHOP_COUNT) return nullptr;
    const ShopList& row = STITSHOP_shops[shop];
    if (!row.items) return nullptr;
    STITSHOP_funcs.count = row.count > 0 ? row.count : 0;
    return row.items;
}

const uint8_t* shopSheet() { return sheetOr(FILE_CACHE.getEntry((uint32_t)SHOP_MENU_SHEET_FILE << 16 | 0)); }
const uint8_t* shopIconSheet() { return sheetOr(FILE_CACHE.getEntry((uint32_t)SHOP_ICON_FILE << 16 | 0)); }
const uint8_t* shopText(int32_t base) { return FILE_CACHE.load(base + LANGUAGE); }

uint16_t shopPressed() { return PAD.getPressed(0); }
uint16_t shopMoved() { return (uint16_t)(PAD.getPressed(0) | PAD.getRepeated(0)); }
uint16_t shopHeld() { return PAD.getHeld(0); }

SpriteDrawer* shopDrawer(int32_t depth, int32_t icons) {
    pcFitSprite_ishop(&gDrawer);
    gDrawer.setLayerId(MENU_LAYER, depth);
    if (icons)
        gDrawer.setTexture(320, 0);
    else
        gDrawer.setTexture(640, 256);
    return &gDrawer;
}

int32_t shopPanelScale(const PanelAnim* panel, int32_t pivotX, int32_t pivotY, int32_t vertical) {
    if (panel->level <= 0) return 0;
    int32_t level = panel->level < PANEL_LEVEL_MAX ? panel->level : PANEL_LEVEL_MAX;
    if (vertical)
        gDrawer.setScale(4096, level, 4096);
    else
        gDrawer.setScale(level, 4096, 4096);
    gDrawer.setPivot(pivotX, pivotY);
    return 1;
}

void shopTickPanels(PanelAnim* panels, int32_t count) {
    for (int32_t i = 0; i < count; i++) menuUpdateFade(&panels[i]);
}

int32_t shopPanelDone(const PanelAnim* panel) { return !panel->active; }

TextWindow* shopWindow(Task* window) { return (TextWindow*)window; }

void shopHide(Task* window) {
    if (TextWindow* w = shopWindow(window)) w->setVisible(w, 0);
}

void shopSetText(Task* window, int32_t base, int32_t entry) {
    TextWindow* w = shopWindow(window);
    if (!w) return;
    w->setString(w, shopText(base), entry);
    w->setVisible(w, 1);
}

void shopSetNumber(Task* window, int32_t value) {
    TextWindow* w = shopWindow(window);
    if (!w) return;
    w->setNumber(w, 0, value);
    w->setRightAlign(w, 1);
    w->setVisible(w, 1);
}

Task* shopCursor(int32_t depth, int32_t x, int32_t y) {
    Cursor* c = createCursor(MENU_LAYER, depth, (int16_t)x, (int16_t)y);
    if (c) c->setVisible(c, 0);
    return c ? &c->task : nullptr;
}

void shopCursorShow(Task* cursor, int32_t visible) {
    if (Cursor* c = (Cursor*)cursor) c->setVisible(c, visible);
}

void shopCursorMove(Task* cursor, int32_t x, int32_t y) {
    if (Cursor* c = (Cursor*)cursor) c->setPos(c, x, y);
}

int32_t shopIsEquipment(int32_t item) {
    return ITEM_FUNCS.isKind(item, 3) || ITEM_FUNCS.isKind(item, 4) || ITEM_FUNCS.isKind(item, 5);
}

int32_t shopBagCount(int32_t item) {
    int8_t* count = pcItemCountRef(item);
    return count ? *count : 0;
}

int32_t shopPartyPartner(int32_t member) {
    // Members are counted over the filled places, so that a gap before a
    // filled place leaves nobody out.
    for (int32_t place = 0, n = 0; place < SHOP_PARTY_PLACES; place++) {
        int32_t partner = GAME.funcs.getPartyMember(place);
        if (partner < 0) continue;
        if (n++ == member) return partner;
    }
    return -1;
}

int32_t shopWearable(int32_t partner, int32_t item) {
    // A member the rules find no slot for cannot wear the item: putting it
    // on would write nowhere.
    return partner >= 0 && STITSHOP_funcs.canEquip(partner, item) && STITSHOP_funcs.compareEquip(partner, item) >= 0;
}
