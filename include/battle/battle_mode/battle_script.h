// The battle script task that plays a technique's, a hit's or a reaction's
// animation: a byte-code script of the performer's archive interpreted once
// per frame, with the move and jump tasks its commands start and the turning
// camera of a lost battle. Scripts are outside input: a script never runs
// past its entry (its end counts as an end command).
#pragma once

#include <cstddef>
#include <cstdint>

#include "battle/battle_mode/battle.h"
#include "battle/battle_mode/camera.h"
#include "battle/battle_mode/effects.h"
#include "battle/battle_mode/model.h"
#include "engine/task.h"

enum {
    BATTLE_SCRIPT_CHILDREN = 16,
    SCRIPT_HIT = 0,
    SCRIPT_MISS = 3,
    SCRIPT_SPRITE_EFFECTS = 8,
    SCRIPT_EFFECT_MODELS = 3,
    SCRIPT_LOAD_SOUNDS = 12,  // the script that loads bank 70 and adds models
    SCRIPT_SOUND_BANK = 70,
    SCRIPT_MISS_SOUND = 56,
    SCRIPT_THIS_EFFECT = 9999,
    SCRIPT_THIS_STAGE = 56,
    JUMP_KINDS = 6,
    HOME_STEP = 10240,  // 0x2800, a step towards the other side
};

// hits[3], the final result.
enum { SCRIPT_STANDS = 1, SCRIPT_FALLS = 2, SCRIPT_MISSED = 3 };

struct WhiteFlash;
struct MoveTask;
struct Jump;

struct BattleScriptChildren {
    WhiteFlash* fade;
    Jump* jump;
    MoveTask* move;
    BattleSound* sound;
    SpriteEffect* spriteEffects[SCRIPT_SPRITE_EFFECTS];
    EffectModel* effects[SCRIPT_EFFECT_MODELS];
    struct BattleScript* script;
};
static_assert(sizeof(BattleScriptChildren) == BATTLE_SCRIPT_CHILDREN * sizeof(Task*), "sixteen child slots");

struct BattleScript {
    Task task;
    int32_t enemy;    // the performer's side (0 or 16)
    int32_t index;    // script number in the performer's archive
    int32_t hits[4];  // 0-2 single hits (0 hit, 3 miss), 3 the final result
    int32_t stage;    // stage to switch to, -1 none
    int32_t effect;
    int32_t sound;
    int32_t fighter;
    int32_t model;
    int32_t archive;
    Models* models;
    const uint8_t* pc;
    const uint8_t* end;  // the end of the script's entry
    int32_t hitsPlayed;
    int32_t soundsPlayed;
    int32_t waiting;
    int32_t wait;
    int32_t loadStep;
    int32_t effectImages;
    int32_t effectSheet;
    Vec2 effectTexPos;
};

struct MoveTask {
    Task task;
    ModelControl* control;
    ShortVec3 from, to;
    int32_t t;
    int32_t tStep;
};

struct JumpParams {
    int32_t height;
    int32_t speed;
};

struct Jump {
    Task task;
    int32_t kind;
    int32_t distance;
    int32_t zTravel;
    ModelControl* control;
    int32_t height;
    int32_t y;
    int32_t speed;
    int32_t t;
};

struct CameraTurn {
    Task task;
    BattleCamera* camera;
};

extern const JumpParams FIGHTSTG_jumps[JUMP_KINDS];
extern int32_t FIGHTSTG_partnerIdleMotion;

BattleScript* FIGHTSTG_createBattleScript();
void FIGHTSTG_updateBattleScript(Task* task, Task** children);
// The next word of the running script; past its entry a script reads 0 and
// stays at its end, which the interpreter then takes as the end command.
int16_t scriptWord(BattleScript* s);
// Puts the script back on the running command's opcode word and stops the frame.
int32_t scriptRetry(BattleScript* s);
int32_t FIGHTSTG_getScriptModel(BattleScript* script, int32_t word);
int32_t FIGHTSTG_runScriptHits(BattleScript* s, BattleScriptChildren* c);
int32_t FIGHTSTG_runScriptModel(BattleScript* s, BattleScriptChildren* c);
int32_t FIGHTSTG_runScriptEffect(BattleScript* s, BattleScriptChildren* c);
int32_t FIGHTSTG_runScriptStage(BattleScript* s, BattleScriptChildren* c);
int32_t FIGHTSTG_runScriptCamera(BattleScript* s, BattleScriptChildren* c);
int32_t FIGHTSTG_runScriptEffectModel(BattleScript* s, BattleScriptChildren* c);
int32_t FIGHTSTG_runScriptFade(BattleScript* s, BattleScriptChildren* c);
int32_t FIGHTSTG_runScriptSound(BattleScript* s, BattleScriptChildren* c);
int32_t FIGHTSTG_runScriptWait(BattleScript* s, BattleScriptChildren* c);

MoveTask* FIGHTSTG_startMove(ModelControl* control, ShortVec3 target, int32_t time);
void FIGHTSTG_updateMove(Task* task, Task** children);
Jump* FIGHTSTG_startJump(ModelControl* control, int32_t kind, int32_t distance);
void FIGHTSTG_updateJump(Task* task, Task** children);

Task* FIGHTSTG_startCameraTurn();
void FIGHTSTG_updateCameraTurn(Task* task, Task** children);
