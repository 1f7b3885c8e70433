// Launch pads: a base sprite with a cycling palette while idle; when the
// launch starts one, an upper sprite plays once above it. Both sprites sort
// with the field's actors by their feet through the layer's sorted callbacks.
#include "engine/file.h"
#include "engine/gfx.h"
#include "engine/sprite.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "field/stage_anim.h"
#include "field/stage_objects.h"

namespace {

// Runs a pad as a task: its first update stores the sort keys and resets both animations, the
// running state steps the palette and queues the base sprite, and the leaving state also plays the
// upper sprite until its table ends, then goes back to running. Updates only choose frames and
// queue callbacks on the map layer; stageDrawEffect does the drawing later, from the frame and
// palette row kept in the effect.
enum {
    EFFECT_PAGE_X = 320,
    EFFECT_PAGE_Y = 256,
    BASE_DEPTH = 6,
    UPPER_DEPTH = 4,
    UPPER_LIFT = 32,
    UPPER_SORT = 18,
    SIZE = 32,
};

// The cast needs the Task to be the first member of StageEffect; a null task stays null, which
// stageCreateEffect tests for.
StageEffect* effectOf(Task* task) { return reinterpret_cast<StageEffect*>(task); }

void start(StageEffect* e) {
    resetAnimation(&e->anim, STAGE_EFFECT_FRAMES);
    resetAnimation(&e->clutAnim, STAGE_EFFECT_CLUT_FRAMES);
}

// The base sprite with its palette of this frame; without the field's layer
// it keeps time and draws nothing.
void plate(StageEffect* e, Layer* layer, HostDrawFunc draw) {
    e->sprites[0].frame = (int16_t)e->frame;
    // Stepped before the screen test, so the palette keeps its rhythm while the pad is out of
    // view.
    e->sprites[0].clutRow = (int16_t)stepAnim(&e->clutAnim, STAGE_EFFECT_CLUT_FRAMES, ANIM_LOOP, ANIM_DURATION_16);
    if (layer && e->sprites[0].frame && stageIsOnScreen(e->x, e->y, SIZE, SIZE))
        layer->addSortedCallback(layer, draw, e, e->y, 0);
}

}  // namespace

// Frames here are offsets from the pad's own frame. After the first 18 ticks the sprite builds up
// over 1 to 4, repeats 5, 6, 7 four times and goes back down, 106 ticks in all.
const AnimFrame STAGE_EFFECT_FRAMES[] = {{300, 18}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 4}, {6, 4}, {7, 4},
                                         {5, 4},    {6, 4}, {7, 4}, {5, 4}, {6, 4}, {7, 4}, {5, 4}, {6, 4},
                                         {7, 4},    {4, 4}, {3, 4}, {2, 4}, {1, 4}, {255, 999}};
// One palette cycle lasts 88 ticks, 68 of them on row 2.
const AnimFrame STAGE_EFFECT_CLUT_FRAMES[] = {{0, 6}, {1, 6}, {2, 68}, {1, 4}, {0, 4}, {255, 0}};

int32_t stageIsOnScreen(int32_t x, int32_t y, int32_t w, int32_t h) {
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    if (!layer) return 0;
    Rect16 view;
    layer->getViewRect(layer, &view);
    // Touching edges count as visible: at width 32, x + 32 equal to view.x still passes.
    if (x + w < view.x || x > view.x + view.w || y + h < view.y || y > view.y + view.h) return 0;
    return 1;
}

StageEffect* stageCreateEffect(int32_t x, int32_t y, int32_t frame, int32_t id) {
    StageEffect* e = effectOf(createTaskWithId(stageUpdateEffect, sizeof(StageEffect), 0, id));
    if (!e) return nullptr;
    e->x = x;
    e->y = y;
    e->frame = frame;
    return e;
}

int32_t stageRunEffect(StageEffect* e, Layer* layer, HostDrawFunc draw) {
    Task* t = &e->task;
    // Substate 0 marks the first frame of a launch, where both animations restart together.
    if (t->substate == 0) {
        start(e);
        t->setSubstate(t, 1);
    }
    const int32_t r = stepAnim(&e->anim, STAGE_EFFECT_FRAMES, ANIM_ONCE, ANIM_DURATION_16);
    // Frame 0 hides the upper sprite; otherwise a pad with frame 10 on table value 3 shows 13.
    e->sprites[1].frame = (int16_t)(r == PAD_END || r == PAD_NOTHING ? 0 : e->frame + r);
    plate(e, layer, draw);
    // The tested box runs from 32 above the pad to 32 below it, as the sprite is drawn UPPER_LIFT
    // higher.
    if (layer && e->sprites[1].frame && stageIsOnScreen(e->x, e->y - UPPER_LIFT, SIZE, 2 * SIZE))
        layer->addSortedCallback(layer, draw, e, e->y + UPPER_SORT, 1);
    return r;
}

void stageUpdateEffect(Task* task, Task**) {
    StageEffect* e = effectOf(task);
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    switch (task->state) {
        case TASK_DESTROY: return;
        case TASK_RUNNING: plate(e, layer, stageDrawEffect); return;
        case TASK_LEAVING:
            if (stageRunEffect(e, layer, stageDrawEffect) == PAD_END) task->setState(task, TASK_RUNNING);
            return;
        default:
            task->key1 = e->x;
            task->key2 = e->y;
            start(e);
            task->setState(task, TASK_RUNNING);
            return;
    }
}

void stageDrawEffect(void* effect, Layer* layer, int32_t idx) {
    const StageEffect* e = static_cast<const StageEffect*>(effect);
    const uint8_t* sheet = FILE_CACHE.getEntry((uint32_t)FIELDSTG_state.sheetEntry);
    if (!sheet || idx < 0 || idx > 1) return;
    static SpriteDrawer drawer;
    // The drawer is static and shared by every pad, so it is set up anew for each sprite.
    initSpriteDrawer(&drawer);
    drawer.bind(&drawer);
    SPRITE_DRAWER->setTexture(EFFECT_PAGE_X, EFFECT_PAGE_Y);
    SPRITE_DRAWER->setLayer(layer, idx == 0 ? BASE_DEPTH : UPPER_DEPTH);
    SPRITE_DRAWER->setClutRow(e->sprites[idx].clutRow);
    SPRITE_DRAWER->setFollowScroll(1);
    SPRITE_DRAWER->draw(sheet, e->sprites[idx].frame, e->x, idx == 0 ? e->y : e->y - UPPER_LIFT);
}
