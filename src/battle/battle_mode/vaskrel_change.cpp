// The partner's form change: on its own stage the solid model wipes into a
// wireframe two lines a frame, a white flash covers the swap to the new
// form, the wipe runs back and the view returns to the battle. The blast
// form plays the same with its own stage, motion and sprite effects.
#include "battle/battle_mode/sequences.h"
#include "engine/file.h"
#include "engine/gfx.h"
#include "engine/sound.h"
#include "pc/tim_loader.h"
#include "shared/battle_records.h"

const SVECTOR FIGHTSTG_changeStartPos = {0, 0, 32767, 0};
// 160, 120 is the middle of the 320 by 240 screen; the end position is the same offset with both
// signs turned.
const SVECTOR FIGHTSTG_changeMidPos = {160, 120, 32767, 0};
const SVECTOR FIGHTSTG_changeEndPos = {-160, -120, -1, 0};

namespace {

enum : uint32_t { CHANGE_MUSIC = 0x41140000u };
// The FADE, HOLD and FRAMES values are times in frames, compared with counters that grow by
// getFrameTime. HALF_TURN is half of the 4096 units of a full turn.
enum { CHANGE_FADE = 32, CHANGE_HOLD = 180, WIREFRAME_HOLD = 120, BACK_FRAMES = 60, HALF_TURN = 2048,
       CHANGE_POINT = 9, SCREEN_H = 240, SCREEN_W = 320, FORM_MOTION = 13, BLAST_MOTION = 14 };

TimLoader changeLoader;  // stays bound after the upload

// Looked up afresh at each use and not stored, since the player's id passes to another model
// during the swap. Null means no model, and callers then skip their step.
ModelControl* control(VaskrelChange* v, int32_t id) { return v->models ? v->models->get(v->models, id) : nullptr; }

// clip0 bounds the solid layer and clip1 the wireframe. Changing the rectangles alone shows
// nothing until this is called.
void setChangeClips(VaskrelChange* v) {
    if (Layer* solid = GFX.funcs.getLayer(SOLID_LAYER)) {
        solid->setClipPos(solid, v->clip0.x, v->clip0.y);
        solid->setClipSize(solid, v->clip0.w, v->clip0.h);
    }
    if (Layer* wire = GFX.funcs.getLayer(WIREFRAME_LAYER)) {
        wire->setClipPos(wire, v->clip1.x, v->clip1.y);
        wire->setClipSize(wire, v->clip1.w, v->clip1.h);
    }
}

void setRect(RECT* r, int16_t x, int16_t y, int16_t w, int16_t h) { *r = RECT{x, y, w, h}; }

// The partner's camera point 9, moved with the partner to the middle.
void setChangeView(VaskrelChange* v) {
    if (!v->camera) return;
    CameraView* view = v->camera->getFighterView(v->camera, SIDE_PLAYER, CHANGE_POINT);
    if (ModelControl* m = control(v, SIDE_PLAYER)) {
        // Position and target move by the same z, so distance and angle stay as they were: with
        // homePos.z at 500, view depths 900 and 500 become 400 and 0. This matches centre, which
        // puts the model at z 0.
        view->vpz -= m->homePos.z;
        view->vrz -= m->homePos.z;
    }
    v->camera->set(v->camera, view);
}

void centre(ModelControl* m) {
    // The home height is kept; only x and z go to the middle.
    m->pos = ShortVec3{0, m->homePos.y, 0};
    m->rot = ShortVec3{0, HALF_TURN, 0};
}

void startEffect(VaskrelChangeChildren* c, int32_t slot, int32_t effect, const SVECTOR& pos) {
    c->effects[slot] = FIGHTSTG_startSpriteEffect(effect, pos);
}

// A new task enters at the default case for the sound bank, then goes through 1 to 3. Each stage
// returns while its file is still loading, so no frame is blocked.
void load(VaskrelChange* v, Task* t) {
    switch (t->substate) {
        case 1: {
            v->models = battleModels();
            v->camera = (BattleCamera*)TASK_REGISTRY.funcs.find(BATTLE_CAMERA_ID, -1, -1);
            v->stage = (FightStage*)TASK_REGISTRY.funcs.find(STAGE_TASK_ID, -1, -1);
            const FighterInfo* info = FIGHTSTG_fighterCache.getInfo(t->key1);
            // The file number is the upper half of the model key: 0x00120003 gives 18. Zero means
            // there is nothing to request or wait for.
            v->file = info ? (int32_t)((uint32_t)info->model >> 16) : 0;
            if (v->file) FILE_CACHE.request(v->file);
            ModelControl* m = control(v, SIDE_PLAYER);
            // Saved while the old form still holds the player's id; returnToBattle needs it after
            // the swap.
            v->idleMotion = m ? m->idleMotion : 0;
            t->setSubstate(t, 2);
            return;
        }
        case 2:
            if (v->file && FILE_CACHE.isLoading(v->file)) return;
            FILE_CACHE.request(CHANGE_IMAGES_FILE);
            t->setSubstate(t, 3);
            return;
        case 3: {
            if (FILE_CACHE.isLoading(CHANGE_IMAGES_FILE)) return;
            initTimLoader(&changeLoader);
            changeLoader.setImagePos(768, 256);
            // Without the image archive the upload is skipped and the change still goes on.
            if (const uint8_t* images = FILE_CACHE.getEntry(fileEntryKey(CHANGE_IMAGES_FILE, 5)))
                changeLoader.loadArchive(images);
            t->setState(t, TASK_RUNNING);
            return;
        }
        default:
            if (t->step != 1) {
                SOUND.loadBank(CHANGE_SOUND_BANK);
                t->setStep(t, 1);
            }
            if (!SOUND.isLoading()) t->setSubstate(t, 1);
    }
}

// The new form is added under id 1 while the old one keeps the player's id until the swap. Music
// and model wait for the stage to finish leaving, and the 180-frame hold counts from then.
void addNewVaskrel(VaskrelChange* v, Task* t) {
    if (t->step == 0) {
        if (v->stage && v->stage->task.state == TASK_LEAVING) return;
        SOUND.playSound((int32_t)CHANGE_MUSIC);
        if (v->models) v->models->add(v->models, 1, t->key1, 0);
        t->setStep(t, 1);
    }
    t->counter += GFX.funcs.getFrameTime();
    if (t->counter > CHANGE_HOLD - 1) t->setSubstate(t, 2);
}

void startChange(VaskrelChange* v, VaskrelChangeChildren* c, Task* t) {
    const int32_t blast = t->key2 == 1;
    setRect(&v->clip0, 0, 0, SCREEN_W, SCREEN_H);
    // The wireframe starts as an empty strip on the lower edge, y 240 and height 0, ready to grow
    // upward.
    setRect(&v->clip1, 0, SCREEN_H, SCREEN_W, 0);
    setChangeView(v);
    if (ModelControl* m = control(v, SIDE_PLAYER)) {
        // The same model is drawn on two layers, and the clip rectangles decide which lines show
        // which version.
        m->layers[1] = ModelLayer{1, WIREFRAME_LAYER, 1};
        centre(m);
        m->motion = blast ? BLAST_MOTION : FORM_MOTION;
    }
    // The enemy is hidden for the whole change and shown again in returnToBattle.
    if (ModelControl* e = control(v, SIDE_ENEMY)) e->layers[0].enabled = 0;
    if (blast) {
        startEffect(c, 0, 1007, FIGHTSTG_changeStartPos);
    } else {
        startEffect(c, 0, 1000, FIGHTSTG_changeStartPos);
        startEffect(c, 1, 1001, FIGHTSTG_changeStartPos);
    }
    t->setSubstate(t, 3);
}

// The boundary rises; a frame time above 1 may carry it past the top, where
// it is snapped.
void wipeToWireframe(VaskrelChange* v, VaskrelChangeChildren* c, Task* t) {
    const int32_t d = 2 * GFX.funcs.getFrameTime();
    // The solid part loses the lines the wireframe gains, so the heights add up to 240: at frame
    // time 2, d is 4 and they go to 236 and 4. At frame time 1 the wipe takes 120 frames.
    v->clip0.h = (int16_t)(v->clip0.h - d);
    v->clip1.h = (int16_t)(v->clip1.h + d);
    v->clip1.y = (int16_t)(v->clip1.y - d);
    if (v->clip1.y < 1) {
        v->clip0.h = 0;
        v->clip1.h = SCREEN_H;
        v->clip1.y = 0;
        // With the wipe complete the solid layer has no lines left, so the model is taken off it.
        if (ModelControl* m = control(v, SIDE_PLAYER)) m->layers[0].enabled = 0;
        startEffect(c, 2, 1002, FIGHTSTG_changeMidPos);
        t->setSubstate(t, 4);
    }
    // Applied after the snap, so a height below zero never reaches the layers.
    setChangeClips(v);
}

void swapInNewVaskrel(VaskrelChange* v, Task* t) {
    if (v->models) {
        // From here the player's id means the new form, so the lookups below must come after this
        // call.
        v->models->setId(v->models, 1, SIDE_PLAYER);
        v->models->face(v->models, SIDE_PLAYER);
    }
    if (ModelControl* m = control(v, SIDE_PLAYER)) {
        // Both layers are switched on for the way back; the solid one has height 0 and stays
        // unseen until the wipe starts.
        m->layers[0] = ModelLayer{1, SOLID_LAYER, 0};
        m->layers[1] = ModelLayer{1, WIREFRAME_LAYER, 1};
    }
    // Set again because the shift depends on the home position of the model now under the player's
    // id.
    setChangeView(v);
    if (ModelControl* m = control(v, SIDE_PLAYER)) centre(m);
    // These are the rectangles the first wipe ended with, so the layers already show them and need
    // no setChangeClips here.
    setRect(&v->clip0, 0, 0, SCREEN_W, 0);
    setRect(&v->clip1, 0, 0, SCREEN_W, SCREEN_H);
    t->setSubstate(t, 7);
}

// The solid form grows from the top while the wireframe's upper edge moves down by the same step.
// The end is snapped to 240 as in the first wipe, before the clips are applied.
void wipeFromWireframe(VaskrelChange* v, VaskrelChangeChildren* c, Task* t) {
    const int32_t d = 2 * GFX.funcs.getFrameTime();
    v->clip0.h = (int16_t)(v->clip0.h + d);
    v->clip1.y = (int16_t)(v->clip1.y + d);
    v->clip1.h = (int16_t)(v->clip1.h - d);
    if (v->clip0.h > SCREEN_H - 1) {
        v->clip0.h = SCREEN_H;
        v->clip1.y = SCREEN_H;
        v->clip1.h = 0;
        if (ModelControl* m = control(v, SIDE_PLAYER)) m->layers[1].enabled = 0;
        startEffect(c, 3, t->key2 == 1 ? 1008 : 1003, FIGHTSTG_changeEndPos);
        t->setSubstate(t, 9);
    }
    setChangeClips(v);
}

void returnToBattle(VaskrelChange* v, Task* t) {
    if (t->step == 0) {
        if (ModelControl* e = control(v, SIDE_ENEMY)) e->layers[0].enabled = 1;
        // The saved idle motion only chooses between motions 1 and 2: blast, or a saved value of
        // 0, gives 1, and anything else 2.
        if (ModelControl* m = control(v, SIDE_PLAYER)) m->motion = t->key2 == 1 || v->idleMotion == 0 ? 1 : 2;
        // The camera move and the wait below both use BACK_FRAMES, so the task ends as the view
        // arrives.
        if (v->camera) v->camera->fade(v->camera, &v->camera->current, v->camera->getEnemyView(v->camera), BACK_FRAMES);
        SOUND.playSound(BATTLE_SETUP.music);
        t->setStep(t, 1);
    }
    t->counter += GFX.funcs.getFrameTime();
    if (t->counter > BACK_FRAMES - 1) t->setState(t, TASK_DESTROY);
}

}  // namespace

Task* FIGHTSTG_startVaskrelChange(int32_t id, int32_t blast) {
    Task* t = createTask(FIGHTSTG_updateVaskrelChange, sizeof(VaskrelChange), sizeof(VaskrelChangeChildren));
    if (!t) return nullptr;
    // key1 carries the new form's id and key2 is 1 for a blast change; the update reads both in
    // many steps, so they must stay unchanged while the task runs.
    t->key1 = id;
    t->key2 = blast;
    return t;
}

// Runs load until the task is RUNNING, then steps through the substates in rising order. The steps
// test for step 0 and add to the counter, so they need both to start at zero in each new substate.
void FIGHTSTG_updateVaskrelChange(Task* t, Task** children) {
    VaskrelChange* v = (VaskrelChange*)t;
    VaskrelChangeChildren* c = (VaskrelChangeChildren*)children;
    if (t->state == TASK_FIRST) {
        load(v, t);
        return;
    }
    if (t->state != TASK_RUNNING) return;
    const int32_t ft = GFX.funcs.getFrameTime();
    switch (t->substate) {
        case 0:
            if (v->stage) v->stage->setStage(v->stage, t->key2 == 1 ? 31 : 28, CHANGE_FADE, CHANGE_FADE);
            t->setSubstate(t, 1);
            return;
        case 1: addNewVaskrel(v, t); return;
        case 2: startChange(v, c, t); return;
        case 3: wipeToWireframe(v, c, t); return;
        case 4:
            t->counter += ft;
            if (t->counter >= WIREFRAME_HOLD) t->setSubstate(t, 5);
            return;
        case 5:
            if (t->step == 0) {
                c->fade = FIGHTSTG_startWhiteFlash(CHANGE_FADE);
                t->setStep(t, 1);
            }
            // The swap waits until the flash has left its first substate, so that the change of
            // models is covered. If no flash could be made, it goes on at once instead of waiting
            // forever.
            if (!c->fade || c->fade->task.substate != 0) t->setSubstate(t, 6);
            return;
        case 6: swapInNewVaskrel(v, t); return;
        case 7:
            if (t->step == 0) {
                if (c->fade) c->fade->task.setState(&c->fade->task, TASK_LEAVING);
                t->setStep(t, 1);
            }
            // The flash has been told to leave; an empty child slot is the sign that it is gone
            // and the wipe back may start.
            if (!c->fade) t->setSubstate(t, 8);
            return;
        case 8: wipeFromWireframe(v, c, t); return;
        case 9:
            if (ModelControl* m = control(v, SIDE_PLAYER)) m->motion = FORM_MOTION;
            t->setSubstate(t, 10);
            return;
        case 10:
            t->counter += ft;
            if (t->counter >= CHANGE_HOLD) t->setSubstate(t, 11);
            return;
        case 11:
            if (v->stage) v->stage->setStage(v->stage, BATTLE_SETUP.stage, CHANGE_FADE, CHANGE_FADE);
            t->setSubstate(t, 12);
            return;
        case 12:
            // The battle view is restored only after the stage has finished leaving. This time
            // camera point 9 is used as it is, without the z shift of setChangeView.
            if (v->stage && v->stage->task.state == TASK_LEAVING) return;
            if (v->models) v->models->face(v->models, SIDE_PLAYER);
            if (v->camera) v->camera->set(v->camera, v->camera->getFighterView(v->camera, SIDE_PLAYER, CHANGE_POINT));
            t->setSubstate(t, 13);
            return;
        // Lets one update pass between setting this view and starting the camera move from it.
        case 13: t->setSubstate(t, 14); return;
        default: returnToBattle(v, t);
    }
}
