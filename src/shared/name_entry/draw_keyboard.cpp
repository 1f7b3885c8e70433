// The keyboard's picture: the highlighted key and the name cursor, the title
// plate, the portrait, the name plate, the page arrows, the key panel and
// the message panel, each ramped by its panel's level; one drawing for every
// copy, set apart by the copy's mode and look.
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/sprite.h"
#include "shared/name_entry.h"
#include "pc/partner_art.h"

namespace {

// Draws the name keyboard for one frame from the editor's cursor, page and mode. nameEntryDraw
// sets up one drawer, then draws the keyboard and the message panel, each only while its level is
// above zero. The helpers share that drawer, so scale, palette row and depth carry over from one
// to the next and are put back where later sprites need them. The animation counters live in the
// entry and advance by the graphics clock.
struct BigKey {
    int32_t sprite, x, y;
};
// Cursor left, cursor right, delete, space, end; the last three are the
// language's labels.
const BigKey BIG_KEYS[5] = {{44, 203, 195}, {45, 222, 195}, {60, 203, 153}, {68, 203, 174}, {76, 246, 195}};
// Runs up and back down, so the arrows' palette returns to row 0 without a jump.
const int32_t KEY_ARROW_CLUTS[6] = {0, 1, 2, 3, 2, 1};

// Below full level one axis is scaled by the level around the pivot: y when vertical is set,
// otherwise x. At full level the scale is plain 4096 and the pivot is not set.
void scaleBy(SpriteDrawer* d, const PanelAnim& a, int32_t px, int32_t py, int32_t vertical) {
    if (a.level >= PANEL_LEVEL_MAX) {
        d->setScale(4096, 4096, 4096);
        return;
    }
    if (vertical)
        d->setScale(4096, a.level, 4096);
    else
        d->setScale(a.level, 4096, 4096);
    d->setPivot(px, py);
}

// Steps a colour or frame counter every `every` ticks; true when it moved.
bool tick(int32_t* last, int32_t every) {
    int32_t now = GFX.funcs.getTime();
    if (now - *last < every) return false;
    *last = now;
    return true;
}

void drawHighlight(NameEntry* e, SpriteDrawer* d, const uint8_t* sheet) {
    const NameEditor& ed = e->editor;
    if (tick(&e->keyTime, 5)) e->keyFrame = (e->keyFrame + 1) % 4;
    d->setClutRow(e->keyFrame);
    if (ed.column > 9 && ed.row > 2) {
        // The editor reports a wide key by its first cell, so the whole key is highlighted
        // whichever of its cells the cursor is on.
        int32_t key = nameEditorKey(&ed);
        int32_t big = key == NAME_KEY_ERASE ? 2 : key == NAME_KEY_SPACE ? 3 : key == NAME_KEY_RIGHT ? 1
                    : key == NAME_KEY_END   ? 4 : 0;
        int32_t sprite = BIG_KEYS[big].sprite + (big >= 2 ? LANGUAGE : 0);
        d->draw(sheet, sprite, BIG_KEYS[big].x, BIG_KEYS[big].y);
    } else {
        // Keys are 14 by 18 apart with 8 more after every fifth column: column 7, row 2 lands at
        // 153, 126.
        d->draw(sheet, 39, 47 + 14 * ed.column + 8 * (ed.column / 5), 90 + 18 * ed.row);
    }
    d->draw(sheet, 40, 75 + 19 * ed.cursor, 64);
    d->setClutRow(0);
}

void drawPortrait(NameEntry* e, SpriteDrawer* d, const uint8_t* sheet, int32_t nearer) {
    // Without a look or its table this is 0, and each partner from 0 up is drawn through
    // pcPartnerDraw.
    const int32_t animRows = e->look && e->look->anims ? e->look->animRows : 0;
    if (e->partner < 0) {
        d->draw(sheet, 54, 32, 46);
    } else if (e->partner < animRows) {
        const int32_t* row = e->look->anims[e->partner];
        // The frame limit is tested before the row is read, so the index stays inside it. A
        // negative entry ends a shorter animation early.
        if (tick(&e->partnerTime, 13) && (++e->partnerFrame >= NAME_ANIM_FRAMES || row[e->partnerFrame] < 0))
            e->partnerFrame = 0;
        if (row[e->partnerFrame] >= 0) d->draw(sheet, row[e->partnerFrame], 34, 48);
    } else {
        if (tick(&e->partnerTime, 13)) e->partnerFrame = pcPartnerStepNext(e->partner, e->partnerFrame);
        pcPartnerDraw(d, sheet, e->partner, e->partnerFrame, 34, 48);
        d->bind(d);
    }
    if (tick(&e->clutTime, 5)) e->clutRow = (e->clutRow + 1) % 14;
    // Only this sprite moves one depth step when the look asks for it; the depth is restored
    // before the next draw.
    d->setLayerId(e->layer, e->depth - nearer);
    d->setClutRow(e->clutRow);
    d->draw(sheet, 31, 32, 46);
    d->setLayerId(e->layer, e->depth);
    d->setClutRow(0);
    d->draw(sheet, 30, 32, 46);
}

}  // namespace

void nameEntryDraw(NameEntry* e) {
    static SpriteDrawer drawer;
    SpriteDrawer* d = &drawer;
    initSpriteDrawer(d);
    d->setLayerId(e->layer, e->depth);
    d->setTexture(e->vramX, e->vramY);
    const uint8_t* sheet = nameEntrySheet();
    const int32_t nearer = e->look && e->look->nearerPanels ? 1 : 0;
    if (e->keyboardScale.level > 0) {
        // Drawn before scaleBy, so the highlight and name cursor keep full size while the panel
        // opens.
        if (e->active) drawHighlight(e, d, sheet);
        scaleBy(d, e->keyboardScale, 24, 32, 0);
        d->draw(sheet, 29, 24, 21);
        if (e->mode != NAME_PICTURE_NONE) {
            scaleBy(d, e->keyboardScale, 32, 63, 0);
            drawPortrait(e, d, sheet, nearer);
        }
        scaleBy(d, e->keyboardScale, 32, 73, 0);
        d->draw(sheet, e->mode == NAME_PICTURE_NONE ? 53 : LANGUAGE == 0 ? 52 : 55, 75, 64);
        scaleBy(d, e->keyboardScale, 32, 73, 1);
        if (e->editor.keyboard.pageCount > 1) {
            if (tick(&e->arrowTime, 7)) e->arrowFrame = (e->arrowFrame + 1) % 6;
            d->setClutRow(KEY_ARROW_CLUTS[e->arrowFrame]);
            d->draw(sheet, 50, 10, 94);
            d->draw(sheet, 51, 281, 94);
        }
        d->setClutRow(4);
        d->draw(sheet, 44, 203, 195);
        d->draw(sheet, 45, 222, 195);
        d->draw(sheet, LANGUAGE + 60, 203, 153);
        d->draw(sheet, LANGUAGE + 68, 203, 174);
        d->draw(sheet, LANGUAGE + 76, 246, 195);
        d->setClutRow(0);
        d->draw(sheet, 37, 29, 84);
        d->setScale(4096, 4096, 4096);
    }
    if (e->messageScale.level > 0) {
        d->setLayerId(e->layer, e->depth - nearer);
        // Opens vertically around y 120.
        scaleBy(d, e->messageScale, 0, 120, 1);
        d->draw(sheet, 38, 0, 100);
        d->setScale(4096, 4096, 4096);
    }
}
