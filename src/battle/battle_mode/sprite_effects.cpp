// Sprite effects: an effect's animation archive read as up to 30 sprite
// animations, each stepping one keyframe per battle frame and drawn on its
// layer at a scene point (projected through the battle camera) or a screen
// point. Archives are outside input: every animation is bounded by its entry.
#include <cstring>

#include "battle/battle_mode/battle.h"
#include "battle/battle_mode/effects.h"
#include "engine/file.h"
#include "engine/sprite.h"

namespace {

enum { SPRITE_FLAG_BITS = 9, FRONT_EFFECT_LAYER_IDS = 4 };

// Effects of the form change that draw in front of everything.
const int32_t FRONT_EFFECTS[FRONT_EFFECT_LAYER_IDS] = {1000, 1001, 1002, 1007};

uint32_t offsetAt(ModelBytes archive, int32_t i) {
    uint32_t v;
    memcpy(&v, archive.data + (size_t)i * 4, 4);
    return v;
}

// The animations of an archive: non-zero offsets before the closing zero,
// at most 30, each inside the archive. Entry i runs to the next offset above
// it, or to the archive's end.
int32_t countAnims(ModelBytes archive) {
    int32_t n = 0;
    while (n < SPRITE_ANIMS_MAX && (size_t)(n + 1) * 4 <= archive.size) {
        const uint32_t at = offsetAt(archive, n);
        if (at == 0 || at >= archive.size) break;
        n++;
    }
    return n;
}

ModelBytes animEntry(ModelBytes archive, int32_t i, int32_t count) {
    const uint32_t at = offsetAt(archive, i);
    size_t end = archive.size;
    if (i + 1 < count && offsetAt(archive, i + 1) > at) end = offsetAt(archive, i + 1);
    return ModelBytes{archive.data + at, end - at};
}

int32_t effectLayer(int32_t effect) {
    for (int32_t e : FRONT_EFFECTS)
        if (e == effect) return EFFECT_FRONT_LAYER;
    return EFFECT_LAYER;
}

}  // namespace

SpriteEffect* FIGHTSTG_startSpriteEffect(int32_t effect, SVECTOR pos) {
    SpriteEffect* s = (SpriteEffect*)createTask(FIGHTSTG_updateSpriteEffect, sizeof(SpriteEffect),
                                                SPRITE_ANIMS_MAX * sizeof(Task*));
    if (!s) return nullptr;
    s->effect = -1;
    const SpriteEffectEntry* e = FIGHTSTG_findSpriteEffect(effect);
    if (!e) {
        s->task.setState(&s->task, TASK_DESTROY);
        return s;
    }
    s->effect = effect;
    s->sheet = e->sheet;
    s->file = e->file;
    s->pos = pos;
    return s;
}

void FIGHTSTG_updateSpriteEffect(Task* task, Task** children) {
    SpriteEffect* s = (SpriteEffect*)task;
    if (task->state == TASK_FIRST) {
        const ModelBytes archive = modelEntry((uint32_t)s->file);
        const EffectSheet& sheet = FIGHTSTG_effectSheets[s->sheet];
        const int32_t layerId = effectLayer(s->effect);
        s->count = archive.data ? countAnims(archive) : 0;
        for (int32_t i = 0; i < s->count; i++) {
            const ModelBytes anim = animEntry(archive, i, s->count);
            children[i] = (Task*)FIGHTSTG_createSpriteAnim((const int16_t*)anim.data, anim.size / 2, s->pos,
                                                           sheet.sheet, sheet.texPos, layerId);
        }
        task->nextState(task);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    for (int32_t i = 0; i < s->count; i++)
        if (children[i]) return;
    task->setState(task, TASK_DESTROY);
}

SpriteAnim* FIGHTSTG_createSpriteAnim(const int16_t* data, size_t words, SVECTOR pos, int32_t sheet, Vec2 texPos,
                                      int32_t layerId) {
    SpriteAnim* a = (SpriteAnim*)createTask(FIGHTSTG_updateSpriteAnim, sizeof(SpriteAnim), 0);
    if (!a) return nullptr;
    a->data = data;
    a->words = words;
    a->pos = pos;
    a->sheet = sheet;
    a->texPos = texPos;
    a->layerId = layerId;
    return a;
}

namespace {

int16_t word(const int16_t* p) {
    int16_t v;
    memcpy(&v, p, 2);
    return v;
}

// The values of the keyframe at `time`, in flag-bit order; false when the
// keyframe lies outside the entry.
bool readKeyframe(SpriteAnim* a) {
    int16_t* values[SPRITE_FLAG_BITS] = {&a->frame, &a->clutRow, &a->x,      &a->y,   &a->scale[0],
                                         &a->scale[1], &a->rot[0], &a->rot[1], &a->rotZ};
    const int64_t at = (int64_t)a->time * a->stride;
    int64_t n = 0;
    for (int32_t b = 0; b < SPRITE_FLAG_BITS; b++) n += (a->flags >> b) & 1;
    if (at < 0 || at + n > (int64_t)a->words) return false;
    const int16_t* p = a->data + at;
    for (int32_t b = 0; b < SPRITE_FLAG_BITS; b++)
        if (a->flags & (1 << b)) *values[b] = word(p++);
    return true;
}

}  // namespace

void FIGHTSTG_updateSpriteAnim(Task* task, Task**) {
    SpriteAnim* a = (SpriteAnim*)task;
    if (task->state == TASK_FIRST) {
        if (!a->data || a->words < SPRITE_ANIM_HEADER) {
            task->setState(task, TASK_DESTROY);
            return;
        }
        a->flags = word(a->data);
        a->stride = word(a->data + 1);
        a->duration = word(a->data + 2);
        int16_t* init[SPRITE_ANIM_VALUES] = {&a->frame,  &a->clutRow, &a->x,      &a->y,   &a->scale[0],
                                             &a->scale[1], &a->rot[0], &a->rot[1], &a->rotZ};
        for (int32_t i = 0; i < SPRITE_ANIM_VALUES; i++) *init[i] = word(a->data + 3 + i);
        a->data += SPRITE_ANIM_HEADER;
        a->words -= SPRITE_ANIM_HEADER;
        task->nextState(task);
    }
    if (task->state == TASK_RUNNING) {
        // A keyframe past the entry ends the animation, as its duration would.
        if (!readKeyframe(a)) {
            task->nextState(task);
            return;
        }
        if (a->scale[0] != 0 && a->scale[1] != 0) {
            if (Layer* layer = GFX.funcs.getLayer(a->layerId)) layer->addCallback(layer, FIGHTSTG_drawSpriteAnim, a);
        }
        a->time += FIGHTSTG_battle.frames;
        if (a->time >= a->duration) task->nextState(task);
        return;
    }
    if (task->state == TASK_LEAVING) task->nextState(task);
}

void FIGHTSTG_drawSpriteAnim(void* arg, Layer* layer, int32_t) {
    SpriteAnim* a = (SpriteAnim*)arg;
    ShortVec3 at{a->pos.vx, a->pos.vy, 0};
    if (a->pos.vz == SCREEN_POINT_BACK)
        at.z = 4095;
    else if (a->pos.vz != SCREEN_POINT_FRONT)
        FIGHTSTG_battle.project(layer, &a->pos, &at);
    const int32_t x = at.x + a->x, y = at.y + a->y;
    const uint8_t* sheet = a->sheet ? FILE_CACHE.getEntry((uint32_t)a->sheet) : nullptr;
    if (!sheet) return;
    SpriteDrawer* previous = SPRITE_DRAWER;
    SpriteDrawer d;
    initSpriteDrawer(&d);
    d.setLayer(layer, at.z);
    d.setTexture(a->texPos.x, a->texPos.y);
    if (a->scale[0] != 4096 || a->scale[1] != 4096) d.setScale(a->scale[0], a->scale[1], 4096);
    if (a->clutRow) d.setClutRow(a->clutRow);
    if (a->rot[0] || a->rot[1] || a->rotZ) d.setRotation(a->rot[0], a->rot[1], a->rotZ);
    d.setPivot(x, y);
    d.draw(sheet, a->frame, x, y);
    SPRITE_DRAWER = previous;
}
