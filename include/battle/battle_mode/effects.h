// The battle's decorations: sprite effects (bundles of up to 30 flat
// animations drawn from a sprite sheet at a scene or screen point), effect
// models (small skinned models that play their motion once) and battle
// sounds (a code from the battle's sound table, released after a time), with
// the three tables that bind effect numbers to disc data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "battle/battle_mode/model.h"
#include "engine/gfx.h"
#include "engine/task.h"
#include "libgte.h"

enum {
    EFFECT_SHEETS = 51,
    SPRITE_EFFECT_ROWS = 148,
    EFFECT_MODEL_ROWS = 130,
    BATTLE_SOUNDS = 92,
    SPRITE_ANIMS_MAX = 30,
    SPRITE_ANIM_HEADER = 12,  // flags, stride, duration, nine initial values
    SPRITE_ANIM_VALUES = 9,
    SCREEN_POINT_FRONT = 32767,
    SCREEN_POINT_BACK = -1,
    BATTLE_SOUND_MUSIC = 90,
    BATTLE_SOUND_STOP = 91,
    BATTLE_STOP_CODE = 0x20040006,
    EFFECT_LAYER = 0x1004,
    EFFECT_FRONT_LAYER = 0x1006,
};

struct EffectSheet {
    int32_t images;  // key of a TIM archive to upload first, 0 = resident
    int32_t sheet;   // key of the sprite sheet
    Vec2 texPos;
};

struct SpriteEffectEntry {
    int16_t id;
    int16_t sheet;
    int32_t file;
};

struct EffectModelEntry {
    int32_t id;
    int32_t file;
    int32_t motionFile;
};

extern const EffectSheet FIGHTSTG_effectSheets[EFFECT_SHEETS];
extern const SpriteEffectEntry FIGHTSTG_spriteEffects[SPRITE_EFFECT_ROWS + 1];
extern const EffectModelEntry FIGHTSTG_effectModels[EFFECT_MODEL_ROWS + 1];
extern const uint32_t FIGHTSTG_battleSounds[BATTLE_SOUNDS];

// The row of an effect number, or null.
const SpriteEffectEntry* FIGHTSTG_findSpriteEffect(int32_t effect);
const EffectModelEntry* FIGHTSTG_findEffectModel(int32_t id);

struct SpriteEffect {
    Task task;
    int32_t effect;  // -1 when not listed
    int32_t sheet;
    int32_t file;
    SVECTOR pos;
    int32_t count;
};

struct SpriteAnim {
    Task task;
    const int16_t* data;  // the header, then the keyframes
    size_t words;         // words of the entry from `data` on
    SVECTOR pos;
    int32_t sheet;
    Vec2 texPos;
    int32_t layerId;
    int32_t time;
    int32_t flags, stride, duration;
    int16_t frame, clutRow, x, y;
    int16_t scale[2];
    int16_t rot[2];
    int16_t rotZ;
};

struct EffectModel {
    Task task;
    int32_t effect;  // 0 when not listed
    int32_t file, motionFile;
    SVECTOR pos, rot;
    Vec2 texPos;
    ModelControl control;
};

struct BattleSound {
    Task task;
    int32_t sound;
    int32_t voice;
    int32_t time;
};

SpriteEffect* FIGHTSTG_startSpriteEffect(int32_t effect, SVECTOR pos);
void FIGHTSTG_updateSpriteEffect(Task* task, Task** children);
int32_t FIGHTSTG_findEffectSheet(int32_t effect, int32_t* images, int32_t* sheet, Vec2* texPos);
// `words` bounds the animation: it never reads past its entry.
SpriteAnim* FIGHTSTG_createSpriteAnim(const int16_t* data, size_t words, SVECTOR pos, int32_t sheet, Vec2 texPos,
                                      int32_t layerId);
void FIGHTSTG_updateSpriteAnim(Task* task, Task** children);
void FIGHTSTG_drawSpriteAnim(void* task, Layer* layer, int32_t param);

EffectModel* FIGHTSTG_startEffectModel(int32_t id, SVECTOR pos, SVECTOR rot);
void FIGHTSTG_updateEffectModel(Task* task, Task** children);
int32_t FIGHTSTG_getEffectModelFile(int32_t id);

BattleSound* FIGHTSTG_playBattleSound(int32_t index, int32_t time);
void FIGHTSTG_updateBattleSound(Task* task, Task** children);
