// The battle's staged sequences: the entrance of a fighter brought in behind
// a white flash, the partner's form change (a wipe from the solid model to a
// wireframe and back, the new form swapped in behind a flash), and the hit
// effect that shows the partner struck from outside a technique.
#pragma once

#include <cstdint>

#include "battle/battle_mode/battle_script.h"
#include "battle/battle_mode/camera.h"
#include "battle/battle_mode/effects.h"
#include "battle/battle_mode/model.h"
#include "battle/battle_mode/stage.h"
#include "engine/task.h"
#include "libgpu.h"

enum {
    ENTRANCE_CHILDREN = 3,
    CHANGE_EFFECTS = 4,
    STAGE_FIGHTER = 466,  // brings its own stage
    MUSIC_FIGHTER = 467,  // brings its own music
    STAGE_FIGHTER_FILE = 1762,
    CHANGE_IMAGES_FILE = 2210,
    CHANGE_SOUND_BANK = 69,
    MUSIC_FIGHTER_BANK = 38,
    HIT_EFFECT = 51,
    SOLID_LAYER = 0x1004,
    WIREFRAME_LAYER = 0x1003,
};

struct Entrance {
    Task task;  // key1 the arriving creature, key2 its side (0 or 16)
    int32_t done;
    Models* models;
    BattleCamera* camera;
    FightStage* stage;
    int32_t file;
    int32_t weak;
};

struct VaskrelChangeChildren {
    WhiteFlash* fade;
    Task* unused;
    SpriteEffect* effects[CHANGE_EFFECTS];
};

struct VaskrelChange {
    Task task;  // key1 the new form, key2 0 form change, 1 blast form
    Models* models;
    BattleCamera* camera;
    FightStage* stage;
    int32_t idleMotion;
    RECT clip0, clip1;
    int32_t file;
};

struct HitEffectChildren {
    SpriteEffect* effect;
    BattleScript* script;
};

struct HitEffect {
    Task task;
    Models* models;
    BattleCamera* camera;
    int32_t result;
    int32_t effectImages, sheet;
    Vec2 texPos;
};

extern const SVECTOR FIGHTSTG_changeStartPos, FIGHTSTG_changeMidPos, FIGHTSTG_changeEndPos, FIGHTSTG_hitEffectPos;

Task* FIGHTSTG_startEntrance(int32_t fighter, int32_t side, int32_t weak);
// The arriving fighter stands in its place (the flash has covered the swap),
// or there is no entrance to wait for; the entrance itself plays on.
bool FIGHTSTG_entranceStands(const Task* entrance);
void FIGHTSTG_updateEntrance(Task* task, Task** children);
Task* FIGHTSTG_startVaskrelChange(int32_t id, int32_t blast);
void FIGHTSTG_updateVaskrelChange(Task* task, Task** children);
Task* FIGHTSTG_startHitEffect(int32_t result, int32_t unused);
void FIGHTSTG_updateHitEffect(Task* task, Task** children);
