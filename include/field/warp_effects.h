// What a warp shows: the burst of sprites over the player (the field effect)
// and, once the screen has faded, the full-screen cutscene. Kind 1 serves
// trigger slots of type 9, kind 0 those of type 10.
#pragma once

#include <cstdint>

#include "engine/anim.h"
#include "engine/task.h"

enum { EFFECT_LAYERS = 4, EFFECT_KINDS = 2, CUTSCENE_END = -1, CUTSCENE_TIME = 160 };

struct EffectAnim {
    int32_t active;
    AnimState anim;
};

struct FieldEffect {
    Task task;
    int32_t x, y;  // pixels on the field
    int16_t set;   // the kind
    EffectAnim anims[EFFECT_LAYERS];
};

struct CutsceneAnim {
    Task task;
    int32_t kind;
    int32_t frame, index, timer;     // the main animation
    int32_t frame2, index2, timer2;  // kind 1's second animation
};

extern const AnimFrame* const FIELDSTG_effectAnims[EFFECT_KINDS][EFFECT_LAYERS];
extern const AnimFrame FIELDSTG_cutsceneAnim[19];
extern const AnimFrame FIELDSTG_cutsceneLoopAnim[11];
extern const AnimFrame FIELDSTG_cutsceneLoopAnim2[10];

Task* FIELDSTG_createEffect(int32_t x, int32_t y, int32_t kind);
void FIELDSTG_updateEffect(Task* task, Task** children);
// One step of an effect layer: its frame, 300 for nothing, 255 at the end.
int32_t FIELDSTG_stepEffectAnim(EffectAnim* layer, const AnimFrame* frames);
Task* FIELDSTG_createCutsceneAnim(int32_t kind);
void FIELDSTG_playCutsceneAnim(Task* task, Task** children);
