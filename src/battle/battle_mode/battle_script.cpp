// The battle script interpreter: the task that loads a fighter's script from
// its animation-script archive and runs its commands each frame until the
// end command finds its jump, reaction and sprite effects gone. A command
// that must wait puts the script back on its own opcode word.
#include <cstring>

#include "battle/battle_mode/battle_script.h"
#include "battle/battle_mode/stage.h"
#include "engine/file.h"
#include "engine/gfx.h"
#include "engine/sound.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/state_scope.h"
#include "pc/tim_loader.h"
#include "shared/battle_records.h"

// Runs scripts made of 16-bit words: an opcode, then the operands its handler takes in fixed order
// through scriptWord. A handler returns 1 to let the next command run in the same frame, or 0 to
// stop until the next one; scriptRetry also rewinds to the opcode, so the operands are read
// afresh. Progress that must outlive a rewind, such as loadStep or waiting, is therefore kept in
// the BattleScript. The rewind point is shared by all scripts and holds good only while the update
// loop is running a command.
PC_SCOPE_DATA(fightstg) int32_t FIGHTSTG_partnerIdleMotion = 0;

namespace {

enum { OP_END = 0, OP_HITS, OP_MODEL, OP_EFFECT, OP_STAGE, OP_CAMERA, OP_EFFECT_MODEL, OP_FADE, OP_SOUND = 10,
       OP_WAIT = 11, OP_END_ALT = 255 };

// The opcode word of the command being run: a command that retries returns there.
const uint8_t* commandAt = nullptr;

// The battle script's images load through this loader; it stays bound after.
TimLoader effectLoader;

}  // namespace

// A read past the end gives 0 and pins pc to the end, so a cut-off command gets zeros for its
// missing operands and the update loop then meets the end command. memcpy spares the data any
// alignment.
int16_t scriptWord(BattleScript* s) {
    if (!s->pc || s->pc + 2 > s->end) {
        s->pc = s->end;
        return 0;
    }
    int16_t v;
    memcpy(&v, s->pc, 2);
    s->pc += 2;
    return v;
}

// For use only inside a command handler, which must return this 0 so that the update loop stops.
int32_t scriptRetry(BattleScript* s) {
    s->pc = commandAt;
    return 0;
}

namespace {

uint32_t offsetAt(ModelBytes a, int32_t i) {
    uint32_t v;
    memcpy(&v, a.data + (size_t)i * 4, 4);
    return v;
}

// Entry `index` of the archive: from its offset to the next one, or to the
// archive's end for the last.
ModelBytes scriptEntry(ModelBytes archive, int32_t index) {
    const ModelBytes e = modelSubEntry(archive, index);
    if (!e.data) return e;
    const size_t at = (size_t)(e.data - archive.data);
    // The first offset doubles as the size of the offset table, since the first entry starts where
    // the table ends.
    const size_t tableEnd = archive.size >= 4 ? offsetAt(archive, 0) : 0;
    // The next entry's offset takes up the bytes just before (index + 2) * 4: for index 2 that is
    // bytes 12 to 15, so the table must be at least 16 bytes long.
    if ((size_t)(index + 2) * 4 <= tableEnd && (size_t)(index + 2) * 4 <= archive.size) {
        const uint32_t nextAt = offsetAt(archive, index + 1);
        // An offset that does not lie beyond this entry, or that passes the archive's end, is not
        // used as a limit; the size from modelSubEntry stands.
        if (nextAt > at && nextAt <= archive.size) return ModelBytes{e.data, nextAt - at};
    }
    return e;
}

// Each lookup yields 0 or null when the one before it failed, so a missing model, fighter, archive
// or entry all come out at the single check below.
bool setUp(BattleScript* s) {
    s->model = s->enemy ? SIDE_ENEMY : SIDE_PLAYER;
    s->models = battleModels();
    ModelControl* c = s->models ? s->models->get(s->models, s->model) : nullptr;
    s->fighter = c ? c->fighter : 0;
    const FighterInfo* info = s->fighter ? FIGHTSTG_fighterCache.getInfo(s->fighter) : nullptr;
    s->archive = info ? info->effects : 0;
    const ModelBytes entry = s->archive ? scriptEntry(modelEntry((uint32_t)s->archive), s->index) : ModelBytes{};
    if (!entry.data) {
        plogLine(kLogBattle, "battle: fighter %d has no script %d in archive %d:%d; the script ends\n", s->fighter,
                 s->index, s->archive >> 16, s->archive & 0xFFFF);
        return false;
    }
    s->pc = entry.data;
    // An odd last byte is left off, as words take two: 7 bytes count as 6.
    s->end = entry.data + (entry.size & ~(size_t)1);
    return true;
}

bool jumpRuns(const BattleScriptChildren* c) {
    return c->jump && (c->jump->task.state == TASK_FIRST || c->jump->task.state == TASK_RUNNING);
}

// Effect models, the fade and a playing sound do not hold the script back. While it is held, the
// end command is run anew each frame.
int32_t runEnd(BattleScript* s, BattleScriptChildren* c) {
    bool busy = jumpRuns(c) || c->script;
    for (SpriteEffect* e : c->spriteEffects) busy = busy || e;
    if (busy) return scriptRetry(s);
    s->task.setState(&s->task, TASK_DESTROY);
    return 0;
}

int32_t runCommand(BattleScript* s, BattleScriptChildren* c, int32_t op) {
    switch (op) {
        case OP_END:
        case OP_END_ALT: return runEnd(s, c);
        case OP_HITS: return FIGHTSTG_runScriptHits(s, c);
        case OP_MODEL: return FIGHTSTG_runScriptModel(s, c);
        case OP_EFFECT: return FIGHTSTG_runScriptEffect(s, c);
        case OP_STAGE: return FIGHTSTG_runScriptStage(s, c);
        case OP_CAMERA: return FIGHTSTG_runScriptCamera(s, c);
        case OP_EFFECT_MODEL: return FIGHTSTG_runScriptEffectModel(s, c);
        case OP_FADE: return FIGHTSTG_runScriptFade(s, c);
        case OP_SOUND: return FIGHTSTG_runScriptSound(s, c);
        case OP_WAIT: return FIGHTSTG_runScriptWait(s, c);
        // Such a word takes no operands, so the word after it is read as the next opcode.
        default: return 1;  // 8, 9 and every unlisted word: nothing
    }
}

}  // namespace

// The creator fills in `enemy` and `index` before the first update, because setUp picks the
// fighter and the script from them.
BattleScript* FIGHTSTG_createBattleScript() {
    return (BattleScript*)createTask(FIGHTSTG_updateBattleScript, sizeof(BattleScript),
                                     BATTLE_SCRIPT_CHILDREN * sizeof(Task*));
}

void FIGHTSTG_updateBattleScript(Task* task, Task** children) {
    BattleScript* s = (BattleScript*)task;
    BattleScriptChildren* c = (BattleScriptChildren*)children;
    if (task->state == TASK_FIRST) {
        // Substate 1 means setUp is done and the sound bank is still awaited; running it again
        // would repeat the lookup every frame.
        if (task->substate != 1) {
            if (!setUp(s)) {
                task->setState(task, TASK_DESTROY);
                return;
            }
            if (s->index != SCRIPT_LOAD_SOUNDS) {
                task->setState(task, TASK_RUNNING);
                return;
            }
            task->setSubstate(task, 1);
        }
        // The step keeps the bank from being requested again on each waiting frame.
        if (task->step != 1) {
            SOUND.loadBank(SCRIPT_SOUND_BANK);
            task->setStep(task, 1);
        }
        if (!SOUND.isLoading()) task->setState(task, TASK_RUNNING);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    int32_t goOn = 1;
    // Commands that return 1 follow one another within a frame. Each of them uses up at least its
    // opcode word, so the loop stops at the script's end at the latest.
    while (goOn && task->state == TASK_RUNNING) {
        commandAt = s->pc;
        // The entry's end is an end command.
        const int32_t op = s->pc < s->end ? scriptWord(s) : (int32_t)OP_END;
        goOn = runCommand(s, c, op);
    }
}

// Starts the other fighter's reaction as a child script. Kind 0 takes the result in hits[3]; kind
// 5 steps through hits 0, 1 and 2 on successive calls and falls back to 0 from the fourth. The
// index is one above the stored value: 4 selects script 5.
int32_t FIGHTSTG_runScriptHits(BattleScript* s, BattleScriptChildren* c) {
    const int32_t kind = scriptWord(s);
    int32_t index;
    if (kind == 0) {
        index = s->hits[3] + 1;
    } else if (kind == 5) {
        const int32_t e = s->hitsPlayed == 1 ? 1 : s->hitsPlayed == 2 ? 2 : 0;
        index = s->hits[e] + 1;
        s->hitsPlayed++;
    } else {
        return 1;
    }
    // A reaction still running is killed first, as the slot is about to be overwritten.
    if (c->script) TASK_REGISTRY.funcs.kill(&c->script->task);
    c->script = FIGHTSTG_createBattleScript();
    if (c->script) {
        c->script->enemy = s->enemy == 0 ? 1 : 0;
        c->script->index = index;
    }
    return 1;
}

int32_t FIGHTSTG_runScriptEffect(BattleScript* s, BattleScriptChildren* c) {
    const int32_t mode = scriptWord(s);
    int32_t effect = scriptWord(s);
    if (effect == SCRIPT_THIS_EFFECT) effect = s->effect;
    if (mode != 1) {
        SVECTOR pos{};
        pos.vx = scriptWord(s);
        pos.vy = scriptWord(s);
        pos.vz = scriptWord(s);
        // Takes the first empty slot; with none free the effect is dropped, but its position words
        // have been read and the script stays in step.
        for (SpriteEffect*& slot : c->spriteEffects) {
            if (slot) continue;
            slot = FIGHTSTG_startSpriteEffect(effect, pos);
            break;
        }
        return 1;
    }
    // Mode 1 loads over several frames: find the files, wait for the images, upload them, wait for
    // the sheet. loadStep brings each retry back to the stage it had reached.
    switch (s->loadStep) {
        case 0:
            if (!FIGHTSTG_findEffectSheet(effect, &s->effectImages, &s->effectSheet, &s->effectTexPos)) return 1;
            s->loadStep = 1;
            [[fallthrough]];
        case 1:
            // The upper 16 bits are the file number; 0 means there are no images to wait for. Even
            // when they are ready the command retries, so the upload comes a frame later.
            if (!s->effectImages || !FILE_CACHE.isLoading(s->effectImages >> 16)) s->loadStep = 2;
            return scriptRetry(s);
        case 2:
            if (s->effectImages) {
                initTimLoader(&effectLoader);
                effectLoader.setImagePos(s->effectTexPos.x, s->effectTexPos.y);
                if (const uint8_t* images = FILE_CACHE.getEntry((uint32_t)s->effectImages))
                    effectLoader.loadArchive(images);
            }
            s->loadStep = 3;
            [[fallthrough]];
        default:
            if (s->effectSheet && FILE_CACHE.isLoading(s->effectSheet >> 16)) return scriptRetry(s);
            // Reset so that the next load command starts from the first stage.
            s->loadStep = 0;
            return 0;  // on after the command next frame
    }
}

int32_t FIGHTSTG_runScriptStage(BattleScript* s, BattleScriptChildren*) {
    const int32_t mode = scriptWord(s);
    int32_t stage = scriptWord(s);
    if (stage == SCRIPT_THIS_STAGE) stage = s->stage;
    if (mode == 1) {
        // Neither value names a stage whose motions could be waited for.
        if (stage == -1 || stage == 0) return 1;
        const int32_t file = FIGHTSTG_getStageMotionsFile(stage);
        if (file && FILE_CACHE.isLoading(file)) return scriptRetry(s);
        return 1;
    }
    // The two time words belong to the command even when it changes nothing.
    const int32_t fadeOut = scriptWord(s);
    const int32_t fadeIn = scriptWord(s);
    if (stage == -1) return 1;
    // 0 stands for the stage the battle was set up with, whereas -1 has already left the stage
    // unchanged.
    if (stage == 0) stage = BATTLE_SETUP.stage;
    if (FightStage* st = (FightStage*)TASK_REGISTRY.funcs.find(STAGE_TASK_ID, -1, -1)) st->setStage(st, stage, fadeOut, fadeIn);
    ModelControl* partner = battleModels() ? battleModels()->get(battleModels(), SIDE_PLAYER) : nullptr;
    // Stage 29 puts the partner's idle motion aside and zeroes it; stage 30 sets motion 2 only if
    // the value put aside was not 0.
    if (stage == 29 && partner) {
        FIGHTSTG_partnerIdleMotion = partner->idleMotion;
        partner->idleMotion = 0;
    } else if (stage == 30 && partner && FIGHTSTG_partnerIdleMotion) {
        partner->motion = 2;
    }
    return 1;
}

int32_t FIGHTSTG_runScriptCamera(BattleScript* s, BattleScriptChildren*) {
    const int32_t time = scriptWord(s);
    const int32_t kind = scriptWord(s);
    BattleCamera* cam = (BattleCamera*)TASK_REGISTRY.funcs.find(BATTLE_CAMERA_ID, -1, -1);
    CameraView* view = &FIGHTSTG_fighterView;
    if (kind == 1) {
        // Kind 1 writes fourteen words into the shared fighter view, turning the sign of most y
        // and z values. They are read before the check for a camera, so the script stays in step
        // without one.
        CameraView& v = FIGHTSTG_fighterView;
        v.vpx = scriptWord(s);
        v.vpy = -scriptWord(s);
        v.vpz = -scriptWord(s);
        v.vrx = scriptWord(s);
        v.vry = -scriptWord(s);
        v.vrz = -scriptWord(s);
        v.tx = scriptWord(s);
        v.ty = -scriptWord(s);
        v.tz = -scriptWord(s);
        v.rot.vx = scriptWord(s);
        v.rot.vy = (int16_t)-scriptWord(s);
        v.rot.vz = (int16_t)-scriptWord(s);
        v.rz = scriptWord(s);
        v.proj = scriptWord(s);
    } else {
        const int32_t point = scriptWord(s);
        if (!cam) return 1;
        // Points 1 to 4 become the player's views 8 to 11, and 5 to 7 the enemy's views 0 to 2:
        // point 3 is view 10, point 6 is view 1. Other numbers use the enemy view.
        if (point >= 1 && point <= 4)
            view = cam->getFighterView(cam, SIDE_PLAYER, point + 7);
        else if (point >= 5 && point <= 7)
            view = cam->getFighterView(cam, SIDE_ENEMY, point - 5);
        else
            view = cam->getEnemyView(cam);
    }
    if (!cam) return 1;
    // Time 0 cuts straight to the view; otherwise the camera moves there from its current one.
    if (time == 0)
        cam->set(cam, view);
    else
        cam->fade(cam, &cam->current, view, time);
    return 1;
}

int32_t FIGHTSTG_runScriptEffectModel(BattleScript* s, BattleScriptChildren* c) {
    const int32_t mode = scriptWord(s);
    const int32_t id = scriptWord(s);
    if (mode == 1) {
        const int32_t file = FIGHTSTG_getEffectModelFile(id);
        // Holds the script until the model's file is in, so that a later command can start it
        // without waiting.
        if (file && FILE_CACHE.isLoading(file)) return scriptRetry(s);
        return 1;
    }
    SVECTOR pos{}, rot{};
    pos.vx = scriptWord(s);
    // y and z change sign here, unlike a sprite effect's position, which is passed on as read.
    pos.vy = (int16_t)-scriptWord(s);
    pos.vz = (int16_t)-scriptWord(s);
    rot.vx = scriptWord(s);
    rot.vy = (int16_t)-scriptWord(s);
    rot.vz = (int16_t)-scriptWord(s);
    for (EffectModel*& slot : c->effects) {
        if (slot) continue;
        slot = FIGHTSTG_startEffectModel(id, pos, rot);
        break;
    }
    return 1;
}

// Kind 0 hands the flash already in the slot to the new one; kind 1 does nothing when no flash was
// started.
int32_t FIGHTSTG_runScriptFade(BattleScript* s, BattleScriptChildren* c) {
    const int32_t kind = scriptWord(s);
    const int32_t frames = scriptWord(s);
    if (kind == 0)
        c->fade = FIGHTSTG_startWhiteFlashOver(c->fade, frames);
    else if (kind == 1 && c->fade)
        FIGHTSTG_endWhiteFlash(c->fade, frames);
    return 1;
}

int32_t FIGHTSTG_runScriptSound(BattleScript* s, BattleScriptChildren* c) {
    int32_t index = scriptWord(s);
    const int32_t time = scriptWord(s);
    // Advances on each call, so repeated 98 commands step through hits 0 to 3 and each sounds as a
    // hit or a miss by its own result.
    if (index == 98) {
        // Past the fourth hit sound no element is read: the technique's sound plays.
        const int32_t played = s->soundsPlayed++;
        index = played >= 0 && played < 4 && s->hits[played] == SCRIPT_MISS ? SCRIPT_MISS_SOUND : s->sound;
    } else if (index == 99) {
        s->soundsPlayed++;
        index = s->hits[3] == SCRIPT_MISSED ? SCRIPT_MISS_SOUND : s->sound;
    }
    // While the slot is taken the new sound is dropped, though soundsPlayed has already moved on.
    if (!c->sound) c->sound = FIGHTSTG_playBattleSound(index, time);
    return 1;
}

// The first run only stores the time, so even a wait of 0 costs a frame. The operand is read again
// on each retry but no longer used.
int32_t FIGHTSTG_runScriptWait(BattleScript* s, BattleScriptChildren*) {
    const int32_t frames = scriptWord(s);
    if (!s->waiting) {
        s->wait = frames;
        s->waiting = 1;
        return scriptRetry(s);
    }
    // A wait of 5 at a frame time of 2 goes 3, 1, -1 and lets the script go on at the third
    // countdown.
    s->wait -= GFX.funcs.getFrameTime();
    if (s->wait > 0) return scriptRetry(s);
    s->waiting = 0;
    s->wait = 0;
    return 1;
}
