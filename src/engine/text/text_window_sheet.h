// A sprite drawer over the window sheet's texture on a box's layer, bound for
// one drawing: the drawer bound before it is bound again afterwards, so that
// no drawer outlives the frame that drew with it.
#pragma once

#include <cstdint>

#include "engine/sprite.h"
#include "engine/text_window.h"

struct SheetDrawer {
    SpriteDrawer* previous = SPRITE_DRAWER;
    SpriteDrawer d;
    explicit SheetDrawer(int32_t layerId) {
        initSpriteDrawer(&d);
        d.setTexture(TEXT_WINDOW_TEX_X, TEXT_WINDOW_TEX_Y);
        d.setLayerId(layerId, 0);
    }
    ~SheetDrawer() { SPRITE_DRAWER = previous; }
    SheetDrawer(const SheetDrawer&) = delete;
    SheetDrawer& operator=(const SheetDrawer&) = delete;
};
