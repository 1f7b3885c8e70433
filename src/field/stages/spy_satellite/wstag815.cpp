// Stage 815: its launch pads and its backdrop, a two-part picture loaded
// into video memory on its first frame that moves at a third of the
// camera's speed.
#include "engine/file.h"
#include "engine/sprite.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_objects.h"
#include "field/stage_tiles.h"
#include "pc/tim_loader.h"

namespace {

// Loads two texture archives on the background task's first update and, from the next update on,
// draws the backdrop as two halves from one sheet file. The image and palette positions given at
// loading (0 and 240, then 256 and 496) must match those given at drawing. The background takes
// child slot 0, the five pads slots 1 to 5, and event 1041, which follows 1040 through flag
// 0x4072, slot 6.
enum { UPPER_FILE = 1909, LOWER_FILE = 2200, SHEET_FILE = 1910 };

const StageEffectSpot kPads815[] = {
    {60, 0, 792, 166}, {60, 0, 1016, 278}, {60, 0, 168, 622}, {60, 0, 392, 734}, {44, 0, 1016, 710},
};

void loadArchive(int32_t file, int32_t imageY, int32_t clutY) {
    const uint8_t* archive = FILE_CACHE.load(file);
    // A missing archive ends only this load; the other half is still tried.
    if (!archive) return;
    TimLoader loader;
    initTimLoader(&loader);
    loader.setImagePos(640, imageY);
    loader.setClutPos(0, clutY);
    loader.loadArchive(archive);
}

void drawHalf(const Vec2& at, int32_t entry, int32_t pageY, int32_t clutY) {
    const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(SHEET_FILE, entry));
    if (!sheet) return;
    // Both halves share this static drawer. Each call sets it up afresh, so it must be bound again
    // before the settings below.
    static SpriteDrawer drawer;
    initSpriteDrawer(&drawer);
    drawer.bind(&drawer);
    SPRITE_DRAWER->setLayerId(FIELD_LAYER_MAP, BACKDROP_DEPTH);
    SPRITE_DRAWER->setTexture(640, pageY);
    SPRITE_DRAWER->setAltClut(0, clutY);
    SPRITE_DRAWER->setFollowScroll(1);
    SPRITE_DRAWER->draw(sheet, 0, at.x, at.y);
}

void createSpots815(Task* story) { stageCreateSpots(story, kPads815, storyCount(kPads815), 0, 1); }

const StoryRule kRules815[] = {
    {STORY_NEW, {}, {MAKE(WSTAG815_createBackground, 0)}},
    {STORY_NEW, {}, {STEP(createSpots815)}},
    {STORY_NEW, {HOLDS(0x4072, 1), HOLDS(0x40A9, 0)}, {EVENT(1041, 6)}},
};

}  // namespace

STORY_END(815, 1020, {0x4070, 1}, {0x7400, 1})
STORY_END(815, 1030, {0x4071, 1}, {0x7400, 1})
STORY_END(815, 1040, {0x4072, 1})
STORY_END(815, 1041, {0x40A9, 1})
STORY_END(815, 1050, {0x4073, 1}, {0x7401, 1})

namespace {

const StoryEnd kEnds815[] = {
    END_ROW(815, 1020),
    END_ROW(815, 1030),
    END_ROW(815, 1040),
    END_ROW(815, 1041),
    END_ROW(815, 1050),
};

}  // namespace

STAGE_MODULE_STORY(815, kRules815, kEnds815)

Task* WSTAG815_createBackground() { return createTask(WSTAG815_updateBackground, sizeof(StageTask), 0); }

void WSTAG815_updateBackground(Task* task, Task**) {
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        loadArchive(UPPER_FILE, 0, 240);
        loadArchive(LOWER_FILE, 256, 496);
        // Set after both loads, so that they run once; drawing starts with the next update.
        task->setState(task, TASK_RUNNING);
        return;
    }
    WSTAG815_drawBackground(task);
}

void WSTAG815_drawBackground(Task*) {
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    if (!layer) return;
    Vec2 scroll = {};
    layer->getScroll(layer, &scroll);
    // The position is worked out from the layer's scroll at each draw, so nothing has to be kept
    // between frames.
    const Vec2 at = stageBackdropPos(scroll.x, scroll.y);
    drawHalf(at, 2, 0, 240);
    // The lower half sits 256 pixels below the upper: with at.y at -20 it is drawn at 236.
    drawHalf(Vec2{at.x, at.y + 256}, 3, 256, 496);
}
