// Stage 780: its glow, a sprite that brightens, holds and fades once when a
// script names command 802, and from story progress 27 a set of six small
// looping sprites.
#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/random.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_anim.h"
#include "field/stage_objects.h"
#include "field/stage_tiles.h"

namespace {

// EFFECT_SET_CHILDREN is the sprites plus one slot for the tile loop, so it has to change together
// with EFFECT_SPRITES.
enum { EFFECT_SET_PROGRESS = 27, EFFECT_SPRITES = 6, EFFECT_SET_CHILDREN = 7, EFFECT_DEPTH = 4 };

const AnimFrame kLamp[] = {{53, 4}, {54, 4}, {255, 0}};
const AnimFrame kSpark[] = {{50, 4}, {51, 4}, {255, 0}};
// The durations add up to 140 here and 132 in kLoop1, so the two tiles drift against each other
// instead of repeating together.
const AnimFrame kLoop0[] = {{10, 12}, {11, 12}, {12, 12}, {13, 12}, {14, 12}, {15, 20}, {16, 4}, {17, 4},
                            {15, 4},  {13, 4},  {18, 4},  {11, 4},  {13, 4},  {15, 4},  {13, 4}, {16, 4},
                            {16, 4},  {15, 4},  {18, 4},  {17, 4},  {11, 4},  {255, 0}};
const AnimFrame kLoop1[] = {{18, 12}, {19, 12}, {20, 12}, {21, 12}, {22, 12}, {23, 20}, {24, 4},
                            {25, 4},  {22, 4},  {19, 4},  {21, 4},  {18, 4},  {23, 4},  {20, 4},
                            {19, 4},  {25, 4},  {22, 4},  {19, 4},  {18, 4},  {255, 0}};

// Drawn only while the sprite runs.
void drawEffect(void* effect, Layer* layer, int32_t) {
    const StageEffect* e = static_cast<const StageEffect*>(effect);
    const uint8_t* sheet = FILE_CACHE.getEntry((uint32_t)FIELDSTG_state.sheetEntry);
    // This runs as a layer callback queued by WSTAG780_updateEffect, so state and sheet are tested
    // at draw time. The effect must still exist then.
    if (e->task.state != TASK_RUNNING || !sheet) return;
    static SpriteDrawer drawer;
    initSpriteDrawer(&drawer);
    drawer.bind(&drawer);
    SPRITE_DRAWER->setTexture(320, 256);
    SPRITE_DRAWER->setLayer(layer, EFFECT_DEPTH);
    SPRITE_DRAWER->setClutRow(0);
    SPRITE_DRAWER->setFollowScroll(1);
    SPRITE_DRAWER->draw(sheet, e->frame, e->x, e->y);
}

enum {
    // The level is four times the sheet frame: 12 draws frame 3 and 28 draws frame 7. At one tick
    // a frame the rise and the fade take 16 updates each.
    GLOW_DIM = 12,
    GLOW_BRIGHT = 28,
    GLOW_HOLD = 139,
    GLOW_STORY_PROGRESS = 39,
    GLOW_SHEET_FILE = 453,
    GLOW_DEPTH = 7,
    GLOW_X = 218,
    GLOW_Y = 71,
};

constexpr int32_t kGlowSoundStory = (int32_t)0x80A4203C, kGlowSound = 0xA40004;

StageGlow* glowOf(Task* task) { return reinterpret_cast<StageGlow*>(task); }

// The row for progress 27 is the one that makes the effect set beside its event.
const StoryRule kRules780[] = {
    {STORY_NEW, {}, {MAKE(WSTAG780_createCommand801, 801, 1)}},
    {STORY_NEW, {P_EQ(0)}, {EVENT(0, 0)}},
    {STORY_ELSE, {P_EQ(23)}, {EVENT(684, 0)}},
    {STORY_ELSE, {P_EQ(27)}, {EVENT(742, 0), MAKE(WSTAG780_createEffectSet, 2)}},
    {STORY_ELSE, {P_EQ(32)}, {EVENT(885, 0)}},
    {STORY_ELSE, {P_EQ(39)}, {EVENT(971, 0)}},
    {STORY_ELSE, {P_EQ(43)}, {EVENT(1500, 0)}},
};

}  // namespace

STORY_END(780, 0, SET_P(0))
STORY_END(780, 885, {0x4066, 1})
STORY_END(780, 1500, SET_P(45))

namespace {

// Each row pairs with a STORY_END above that has the same two numbers. Events 684, 742 and 971
// have neither.
const StoryEnd kEnds780[] = {END_ROW(780, 0), END_ROW(780, 885), END_ROW(780, 1500)};

}  // namespace

STAGE_MODULE_STORY(780, kRules780, kEnds780)

// Room for ten spots; the last four are empty.
const StageAnimSpot WSTAG780_updateEffectSpots[10] = {
    {kLamp, 20, 130}, {kLamp, 80, 180}, {kLamp, 120, 230}, {kLamp, 170, 280}, {kSpark, 350, 210}, {kSpark, 300, 240},
};

Task* WSTAG780_createEffectSet() {
    // The last argument reserves room for the child pointers that WSTAG780_updateEffectSet fills.
    return createTask(WSTAG780_updateEffectSet, sizeof(StageTask), EFFECT_SET_CHILDREN * (int32_t)sizeof(Task*));
}

// Child 6 is the stage's paired tile loop.
void WSTAG780_updateEffectSet(Task* task, Task** children) {
    // The children are made once, in the first state; after that this update does nothing.
    if (task->state != TASK_FIRST) return;
    for (int32_t k = 0; k < EFFECT_SPRITES; k++) children[k] = WSTAG780_createEffect(k);
    children[EFFECT_SPRITES] = WSTAG780_createTileLoop2();
    task->setState(task, TASK_RUNNING);
}

Task* WSTAG780_createEffect(int32_t key) {
    Task* t = createTask(WSTAG780_updateEffect, sizeof(StageEffect), 0);
    // key1 carries the spot number to WSTAG780_updateEffect, which uses it to look up the position
    // and frames.
    if (t) t->key1 = key;
    return t;
}

void WSTAG780_updateEffect(Task* task, Task**) {
    StageEffect* e = reinterpret_cast<StageEffect*>(task);
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    // A key outside 0 to 5 falls back to spot 0, so the empty spots at the end of the table are
    // never used.
    const StageAnimSpot& spot = WSTAG780_updateEffectSpots[task->key1 >= 0 && task->key1 < EFFECT_SPRITES ? task->key1 : 0];
    if (task->state != TASK_RUNNING) {
        e->x = spot.x;
        e->y = spot.y;
        // A random first row and wait keep sprites that share a table from flickering in step.
        // kLamp and kSpark both have two picture rows, so row 0 or 1 is never the end row.
        e->anim.index = (int16_t)(RANDOM.next() & 1);
        // For a non-negative random number this gives 2, 3 or 4; for example, 7 % 3 + 2 is 3.
        e->anim.timer = (int16_t)(RANDOM.next() % 3 + 2);
        e->frame = 0;
        task->setState(task, TASK_RUNNING);
        return;
    }
    e->frame = stepAnim(&e->anim, spot.frames, ANIM_LOOP, ANIM_DURATION_16);
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    // Frame 0 means there is nothing to show. The draw is queued rather than done here, with the
    // sprite's y as its sorting value.
    if (e->frame && layer) layer->addSortedCallback(layer, drawEffect, e, e->y, 0);
}

Task* WSTAG780_createCommand802(int32_t id) { return createTaskWithId(WSTAG780_updateGlow, sizeof(StageGlow), 0, id); }

void WSTAG780_updateGlow(Task* task, Task**) {
    StageGlow* g = glowOf(task);
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        g->level = GLOW_DIM;
        // The sound plays once, in the set-up call, which draws nothing.
        SOUND.playSound(GAME.progress == GLOW_STORY_PROGRESS ? kGlowSoundStory : kGlowSound);
        task->setState(task, TASK_RUNNING);
        return;
    }
    const int32_t ticks = GFX.funcs.getFrameTime();
    switch (task->substate) {
        case 0:
            g->level += ticks;
            // The clamp keeps a long frame from running past the brightest picture: 27 plus 6
            // ticks would be 33, which is frame 8 instead of 7.
            if (g->level > GLOW_BRIGHT - 1) {
                g->level = GLOW_BRIGHT;
                task->setSubstate(task, 1);
            }
            break;
        case 1:
            // The level stays at 28 while step counts, so the brightest picture is held until step
            // passes 139.
            task->step += ticks;
            if (task->step > GLOW_HOLD) task->setSubstate(task, 2);
            break;
        default:
            g->level -= ticks;
            // Falling back to the starting level ends the task, which is why the glow runs only
            // once.
            if (g->level <= GLOW_DIM) {
                g->level = GLOW_DIM;
                task->setState(task, TASK_DESTROY);
            }
            break;
    }
    // The update that ends the glow has just left the running state, so it draws nothing.
    if (task->state == TASK_RUNNING) WSTAG780_drawGlow(g);
}

void WSTAG780_drawGlow(StageGlow* glow) {
    const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(GLOW_SHEET_FILE, 0));
    // Without the sheet nothing is drawn, but the update goes on counting, so the glow still ends
    // on time.
    if (!sheet) return;
    static SpriteDrawer drawer;
    initSpriteDrawer(&drawer);
    drawer.bind(&drawer);
    SPRITE_DRAWER->setLayerId(FIELD_LAYER_MAP, GLOW_DEPTH);
    SPRITE_DRAWER->setTexture(320, 256);
    SPRITE_DRAWER->setAltClut(0, 496);
    SPRITE_DRAWER->setFollowScroll(1);
    // Integer division holds a picture for four levels: 12 to 15 give frame 3, and only the full
    // 28 gives frame 7.
    SPRITE_DRAWER->draw(sheet, glow->level / 4, GLOW_X, GLOW_Y);
}

Task* WSTAG780_createTileLoop2() { return createTask(WSTAG780_updateTileLoop2, sizeof(StageTileLoop2), 0); }

void WSTAG780_updateTileLoop2(Task* task, Task**) {
    StageTileLoop2* l = reinterpret_cast<StageTileLoop2*>(task);
    // tables[i] must stay matched to tiles[i], because both the set-up and the later steps pair
    // them by index.
    const AnimFrame* tables[2] = {kLoop0, kLoop1};
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        for (int32_t i = 0; i < 2; i++) {
            resetAnimation(&l->tiles[i].anim, tables[i]);
            // The objects are looked up once and kept. Tile 0 takes number 1 and tile 1 takes
            // number 2.
            l->tiles[i].tile = stageLastObject(1 + i);
        }
        task->setState(task, TASK_RUNNING);
        return;
    }
    for (int32_t i = 0; i < 2; i++)
        stageShowFrameClut(l->tiles[i].tile, stepLoopingAnimation(&l->tiles[i].anim, tables[i]), 0);
}
