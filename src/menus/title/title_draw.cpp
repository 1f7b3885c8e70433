// The sprite drawing every title piece shares.
#include "menus/title.h"

#include "engine/file.h"
#include "engine/sprite.h"

namespace {

// Hands out a single shared sprite drawer that is set up again at each request, so an earlier
// pointer takes on the latest texture position.
SpriteDrawer gDrawer;

}  // namespace

SpriteDrawer* titleDrawer(int32_t textureX, int32_t textureY) {
    initSpriteDrawer(&gDrawer);
    gDrawer.setLayerId(TITLE_LAYER, 0);
    gDrawer.setTexture(textureX, textureY);
    return &gDrawer;
}

void titleDraw(SpriteDrawer* drawer, uint32_t sheetKey, int32_t frame, int32_t x, int32_t y) {
    // A sheet missing from the file cache draws nothing, so a piece may ask before its file is
    // there.
    if (const uint8_t* sheet = FILE_CACHE.getEntry(sheetKey)) drawer->draw(sheet, frame, x, y);
}

SpriteDrawer* titleSheetDrawer() { return titleDrawer(640, 256); }

void titleSheetDraw(SpriteDrawer* drawer, int32_t frame, int32_t x, int32_t y) {
    titleDraw(drawer, (uint32_t)STQZTITL_spriteBank, frame, x, y);
}
