// The warp's two pictures: the effect, four layers of sprites from the common
// field sheet played once over the player, and the cutscene, a full-screen
// animation from its own file that the field waits for before it leaves.
#include "field/warp_effects.h"

#include "engine/file.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "field/field_mode.h"
#include "field/stage_anim.h"
#include "pc/tim_loader.h"

namespace {

// Two kinds of task share one sprite drawer. The effect steps four layers through the lists its
// set picks, draws them at a fixed x and y, and destroys itself once no layer is left. The
// cutscene requests its file, polls until it is loaded, uploads the images, starts its sound and
// then runs its lists. It marks its end with TASK_LEAVING but goes on drawing in that state and
// does not destroy itself, so its owner has to remove it.
enum : int32_t {
    EFFECT_SHEET_FILE = 352,
    EFFECT_PAGE_X = 576,
    EFFECT_PAGE_Y = 256,
    CUTSCENE_FILE = 2188,  // kind 0; kind 1 the next file
    CUTSCENE_PAGE_X = 640,
    CUTSCENE_CLUT_Y = 240,
    CUTSCENE_DEPTH = 7,
    CUTSCENE_SOUND0 = 0x40018,
    CUTSCENE_SOUND1 = 0x40003,
    CUTSCENE_BASE0 = 10,
    CUTSCENE_JUMPS = 4,  // a loop list never jumps twice in a row
};

#define FOUR(f) {(f), 4}
// 32 frames of 4 ticks make 128, the length of the blank lead in kEffect3, so by the listed
// durations that layer starts as this one ends. Change the two together.
const AnimFrame kEffect0[] = {FOUR(0),  FOUR(1),  FOUR(2),  FOUR(3),  FOUR(4),  FOUR(5),  FOUR(6),  FOUR(7),  FOUR(8),
                              FOUR(9),  FOUR(10), FOUR(11), FOUR(12), FOUR(13), FOUR(14), FOUR(15), FOUR(16), FOUR(17),
                              FOUR(18), FOUR(19), FOUR(20), FOUR(21), FOUR(22), FOUR(23), FOUR(24), FOUR(25), FOUR(26),
                              FOUR(27), FOUR(28), FOUR(29), FOUR(30), FOUR(31), {ANIM_END_FRAME, 0}};
const AnimFrame kEffect1[] = {{ANIM_BLANK_FRAME, 28}, {32, 4}, {33, 24}, {34, 4}, {ANIM_END_FRAME, 0}};
// Timed exactly like kEffect1, 60 ticks in all, with other frames.
const AnimFrame kEffect1b[] = {{ANIM_BLANK_FRAME, 28}, {35, 4}, {36, 24}, {37, 4}, {ANIM_END_FRAME, 0}};
// 104 blank ticks and six frames of 4 also come to 128, so this layer ends together with kEffect0.
const AnimFrame kEffect2[] = {{ANIM_BLANK_FRAME, 104}, FOUR(38), FOUR(39), FOUR(40),
                              FOUR(41), FOUR(42), FOUR(43), {ANIM_END_FRAME, 0}};
const AnimFrame kEffect2b[] = {{ANIM_BLANK_FRAME, 104}, FOUR(44), FOUR(45), FOUR(46),
                               FOUR(47), FOUR(48), FOUR(49), {ANIM_END_FRAME, 0}};
const AnimFrame kEffect3[] = {{ANIM_BLANK_FRAME, 128}, FOUR(50), FOUR(51), FOUR(52), FOUR(53), FOUR(54),
                              FOUR(55), FOUR(56), FOUR(57), FOUR(58), FOUR(59), {ANIM_END_FRAME, 0}};
#undef FOUR

// The cast needs the Task to be the first member of the struct, and the task to have been created
// with the size of the whole struct.
FieldEffect* effectOf(Task* task) { return reinterpret_cast<FieldEffect*>(task); }
CutsceneAnim* cutsceneOf(Task* task) { return reinterpret_cast<CutsceneAnim*>(task); }

// The drawer is static because its pointer is handed back. Each call initialises it again, so
// settings such as a palette row must be made after the call and are gone at the next one.
SpriteDrawer* bindDrawer(int32_t depth, int32_t pageX, int32_t pageY, int32_t follow) {
    static SpriteDrawer drawer;
    initSpriteDrawer(&drawer);
    drawer.bind(&drawer);
    SPRITE_DRAWER->setLayerId(FIELD_LAYER_MAP, depth);
    SPRITE_DRAWER->setTexture(pageX, pageY);
    SPRITE_DRAWER->setFollowScroll(follow);
    return SPRITE_DRAWER;
}

// One step of a cutscene list: a frame of -1 ends kind 0's list; in a loop
// list it names the entry before the one to go on with.
void stepCutscene(const AnimFrame* list, int32_t* frame, int32_t* index, int32_t* timer, bool loops) {
    for (int32_t n = 0; n < CUTSCENE_JUMPS; n++) {
        // The call that loads an entry does not count it down: with a frame time of 1, a duration
        // of 13 keeps its frame for 14 calls.
        if (*timer > 0) {
            *timer -= GFX.funcs.getFrameTime();
            return;
        }
        ++*index;
        *frame = list[*index].frame;
        *timer = list[*index].duration;
        // Without loops the end mark stays in frame for the caller to see. With loops the duration
        // becomes the index, and the next pass loads the entry after it in the same call, so the
        // mark is not left to be drawn.
        if (*frame != CUTSCENE_END || !loops) return;
        *index = list[*index].duration;
        *timer = -1;
    }
}

void drawCutscene(CutsceneAnim* c) {
    const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(CUTSCENE_FILE + c->kind, 0));
    if (!sheet) return;
    SpriteDrawer* d = bindDrawer(CUTSCENE_DEPTH, CUTSCENE_PAGE_X, 0, 0);
    d->setAltClut(0, CUTSCENE_CLUT_Y);
    if (c->kind == 1) {
        d->draw(sheet, c->frame, 0, 0);
        // A frame2 of 0 means the second list has nothing to add yet; sprite 0 is drawn below in
        // any case.
        if (c->frame2 != 0) d->draw(sheet, c->frame2, 0, 0);
        d->draw(sheet, 0, 0, 0);
        return;
    }
    // Once kind 0 is leaving, frame holds the end mark and is no sprite, so only the base sprite
    // stays up.
    if (c->task.state == TASK_RUNNING) d->draw(sheet, c->frame, 0, 0);
    d->draw(sheet, CUTSCENE_BASE0, 0, 0);
}

void loadCutscene(CutsceneAnim* c, Task* task) {
    const int32_t file = CUTSCENE_FILE + c->kind;
    // The substate makes sure the file is requested once; later runs only poll.
    if (task->substate == 0) {
        FILE_CACHE.request(file);
        task->setSubstate(task, 1);
        return;
    }
    if (FILE_CACHE.isLoading(file)) return;
    // Without an archive the upload is skipped, but the sound and the state change still follow,
    // so the task does not get stuck here.
    if (const uint8_t* archive = FILE_CACHE.getEntry(fileEntryKey(file, 1))) {
        TimLoader loader;
        initTimLoader(&loader);
        loader.setImagePos(CUTSCENE_PAGE_X, 0);
        loader.setClutPos(0, CUTSCENE_CLUT_Y);
        loader.loadArchive(archive);
    }
    SOUND.playSound(c->kind == 1 ? CUTSCENE_SOUND1 : CUTSCENE_SOUND0);
    task->setState(task, TASK_RUNNING);
}

}  // namespace

// Indexed by set, then layer. Both sets share layers 0 and 3 and differ only in the frames of
// layers 1 and 2.
const AnimFrame* const FIELDSTG_effectAnims[EFFECT_KINDS][EFFECT_LAYERS] = {
    {kEffect0, kEffect1, kEffect2, kEffect3},
    {kEffect0, kEffect1b, kEffect2b, kEffect3},
};

// Frames 0 to 3 go round twice slowly, 0 to 2 once more at 6 ticks each, then 4 to 9 once.
// Stepping from index 0 loads entry 1 first, so entry 0 is passed over.
const AnimFrame FIELDSTG_cutsceneAnim[19] = {{0, 1}, {0, 13}, {1, 14}, {2, 15}, {3, 14}, {0, 13}, {1, 14},
                                             {2, 15}, {3, 14}, {0, 6},  {1, 6},  {2, 6},  {4, 7},  {5, 5},
                                             {6, 4},  {7, 4},  {8, 4},  {9, 4},  {-1, -1}};
// The closing 7 goes on with entry 8, so frames 4 and 3 alternate from then on.
const AnimFrame FIELDSTG_cutsceneLoopAnim[11] = {{0, 1}, {1, 8}, {2, 6}, {3, 4}, {4, 4}, {3, 4},
                                                 {4, 4}, {3, 6}, {4, 4}, {3, 4}, {-1, 7}};
// The closing 5 goes on with entry 6, which repeats frames 6, 7 and 8.
const AnimFrame FIELDSTG_cutsceneLoopAnim2[10] = {{0, 1}, {9, 18}, {5, 4}, {6, 5}, {7, 4},
                                                  {8, 4}, {6, 4},  {7, 4}, {8, 4}, {-1, 5}};

Task* FIELDSTG_createEffect(int32_t x, int32_t y, int32_t kind) {
    Task* task = createTask(FIELDSTG_updateEffect, sizeof(FieldEffect), 0);
    if (!task) return nullptr;
    FieldEffect* e = effectOf(task);
    e->x = x;
    e->y = y;
    // Set is an index into the two rows of lists, so any kind other than 1 falls back to row 0.
    e->set = (int16_t)(kind == 1 ? 1 : 0);
    return task;
}

int32_t FIELDSTG_stepEffectAnim(EffectAnim* layer, const AnimFrame* frames) {
    return stepAnimationOnce(&layer->anim, frames);
}

void FIELDSTG_updateEffect(Task* task, Task**) {
    FieldEffect* e = effectOf(task);
    const AnimFrame* const* lists = FIELDSTG_effectAnims[e->set];
    // The first run only rewinds the layers; drawing starts with the next one.
    if (task->state == TASK_FIRST) {
        for (int i = 0; i < EFFECT_LAYERS; i++) {
            e->anims[i].active = 1;
            resetAnimation(&e->anims[i].anim, lists[i]);
        }
        task->setState(task, TASK_RUNNING);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(EFFECT_SHEET_FILE, 1));
    bool any = false;
    for (int i = 0; i < EFFECT_LAYERS; i++) {
        EffectAnim& layer = e->anims[i];
        if (!layer.active) continue;
        const int32_t frame = FIELDSTG_stepEffectAnim(&layer, lists[i]);
        if (frame == ANIM_END_FRAME) {
            layer.active = 0;
            continue;
        }
        any = true;
        // Blank frames and a missing sheet skip only the drawing. The layer has already been
        // stepped and counted as alive, so the effect keeps its timing and still ends.
        if (frame == ANIM_BLANK_FRAME || !sheet) continue;
        SpriteDrawer* d = bindDrawer(0, EFFECT_PAGE_X, EFFECT_PAGE_Y, 1);
        d->setClutRow(0);
        d->draw(sheet, frame, e->x, e->y);
    }
    if (!any) task->setState(task, TASK_DESTROY);
}

Task* FIELDSTG_createCutsceneAnim(int32_t kind) {
    Task* task = createTask(FIELDSTG_playCutsceneAnim, sizeof(CutsceneAnim), 0);
    // Kind is added to the file number, so it is held to 0 or 1.
    if (task) cutsceneOf(task)->kind = kind == 1 ? 1 : 0;
    return task;
}

void FIELDSTG_playCutsceneAnim(Task* task, Task**) {
    CutsceneAnim* c = cutsceneOf(task);
    switch (task->state) {
        case TASK_FIRST: loadCutscene(c, task); return;
        case TASK_RUNNING:
        case TASK_LEAVING:
            if (c->kind == 0) {
                // Stepping stops with TASK_RUNNING, which keeps the index from moving past the
                // closing entry of the list.
                if (task->state == TASK_RUNNING) {
                    stepCutscene(FIELDSTG_cutsceneAnim, &c->frame, &c->index, &c->timer, false);
                    if (c->frame == CUTSCENE_END) task->setState(task, TASK_LEAVING);
                }
            } else {
                stepCutscene(FIELDSTG_cutsceneLoopAnim, &c->frame, &c->index, &c->timer, true);
                stepCutscene(FIELDSTG_cutsceneLoopAnim2, &c->frame2, &c->index2, &c->timer2, true);
                task->setCounter(task, task->counter + GFX.funcs.getFrameTime());
                // Both lists of kind 1 loop, so elapsed time has to end it; they keep moving while
                // the task is leaving.
                if (task->state == TASK_RUNNING && task->counter > CUTSCENE_TIME) task->setState(task, TASK_LEAVING);
            }
            drawCutscene(c);
            return;
        default: return;
    }
}
