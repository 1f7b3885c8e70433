// The entrance: the camera turns to the arriving side, a white flash covers
// the swap of the old model for the new one, then the view returns to the
// battle. Two fighters bring extras in with them: a stage and a music.
#include "battle/battle_mode/sequences.h"
#include "engine/file.h"
#include "engine/gfx.h"
#include "engine/sound.h"
#include "shared/battle_records.h"

namespace {

// Plays one fighter's arrival as a task: load finds the models, camera and stage and waits for the
// files, then the update walks through substates 0 to 7. The new model is loaded beside the old
// one under a spare id and takes its place only behind the flash, when done is also set so that a
// waiting caller can go on. The camera, models and stage may each be absent, and those steps are
// then skipped. The fighter is kept in key1 and its side in key2.
enum : uint32_t { ENTRANCE_SOUND = 0xA0045EC9u, OLD_MUSIC = 0x60900000u, NEW_MUSIC = 0x60980000u };
// HIDE_AT falls halfway through the camera turn of TURN_FRAMES.
enum { ENTRANCE_STAGE = 22, FLASH_FRAMES = 60, TURN_FRAMES = 60, HIDE_AT = 30, ARRIVED = 13 };

// The file number is the upper half of the model word: 0x01230004 gives 0x0123. The unsigned cast
// keeps a set top bit from spreading in the shift. 0 stands for no file, and load then neither
// requests nor waits.
int32_t modelFile(int32_t fighter) {
    const FighterInfo* info = FIGHTSTG_fighterCache.getInfo(fighter);
    return info ? (int32_t)((uint32_t)info->model >> 16) : 0;
}

// Needs a camera; callers test e->camera first.
CameraView* sideView(Entrance* e) {
    return e->camera->getFighterView(e->camera, e->task.key2, e->task.key2 == SIDE_ENEMY ? 2 : 10);
}

ModelControl* control(Entrance* e, int32_t id) { return e->models ? e->models->get(e->models, id) : nullptr; }

void showEnteringModel(Entrance* e) {
    const int32_t s = e->task.key2;
    if (e->models) {
        // load added the arrival under s + 1. It must take over id s before control(e, s) is asked
        // for below, or that would reach the old model.
        e->models->setId(e->models, s + 1, s);
        e->models->face(e->models, s);
    }
    if (ModelControl* m = control(e, s)) {
        m->layers[0] = ModelLayer{1, SOLID_LAYER, 0};
        m->motion = ARRIVED;
    }
    if (e->camera) e->camera->set(e->camera, sideView(e));
}

void applyEntranceExtras(Entrance* e) {
    if (e->task.key1 == STAGE_FIGHTER) {
        // The setup is updated even without a stage task, so it agrees with the fighter now in
        // battle.
        BATTLE_SETUP.stage = ENTRANCE_STAGE;
        if (e->stage) e->stage->setStage(e->stage, ENTRANCE_STAGE, 1, 1);
    } else if (e->task.key1 == MUSIC_FIGHTER) {
        BATTLE_SETUP.music = (int32_t)NEW_MUSIC;
        SOUND.playSound(BATTLE_SETUP.music);
    }
}

// False while the extras of the two fighters load.
bool loadEntranceExtras(Entrance* e) {
    // Everyone but STAGE_FIGHTER takes the music branch, so load must let only the two special
    // fighters get here. The step marks the request as made, since this is called again on each
    // update until loading ends.
    if (e->task.key1 == STAGE_FIGHTER) {
        if (e->task.step == 0) FILE_CACHE.request(STAGE_FIGHTER_FILE);
        e->task.step = 1;
        return !FILE_CACHE.isLoading(STAGE_FIGHTER_FILE);
    }
    if (e->task.step == 0) {
        SOUND.fadeOut((int32_t)OLD_MUSIC);
        SOUND.loadBank(MUSIC_FIGHTER_BANK);
    }
    e->task.step = 1;
    return !SOUND.isLoading();
}

// The substates are chained ifs, not a switch, so with nothing to wait for all of them pass in one
// update.
void load(Entrance* e, Task* t) {
    if (t->substate == 0) {
        e->models = battleModels();
        e->camera = (BattleCamera*)TASK_REGISTRY.funcs.find(BATTLE_CAMERA_ID, -1, -1);
        e->stage = (FightStage*)TASK_REGISTRY.funcs.find(STAGE_TASK_ID, -1, -1);
        e->file = modelFile(t->key1);
        if (e->file) FILE_CACHE.request(e->file);
        t->setSubstate(t, 1);
    }
    if (t->substate == 1) {
        // The model is added only once its file has arrived.
        if (e->file && FILE_CACHE.isLoading(e->file)) return;
        if (e->models) e->models->add(e->models, t->key2 + 1, t->key1, 0);
        if (t->key1 != STAGE_FIGHTER && t->key1 != MUSIC_FIGHTER) {
            t->setState(t, TASK_RUNNING);
            return;
        }
        t->setSubstate(t, 2);
    }
    if (loadEntranceExtras(e)) t->setState(t, TASK_RUNNING);
}

}  // namespace

Task* FIGHTSTG_startEntrance(int32_t fighter, int32_t side, int32_t weak) {
    Entrance* e = (Entrance*)createTask(FIGHTSTG_updateEntrance, sizeof(Entrance), ENTRANCE_CHILDREN * sizeof(Task*));
    if (!e) return nullptr;
    e->task.key1 = fighter;
    e->task.key2 = side ? SIDE_ENEMY : SIDE_PLAYER;
    e->weak = weak;
    return &e->task;
}

// A null entrance counts as standing, so a caller whose task could not be created does not wait
// forever. Otherwise it turns true at the swap, well before the task ends.
bool FIGHTSTG_entranceStands(const Task* entrance) {
    return !entrance || reinterpret_cast<const Entrance*>(entrance)->done != 0;
}

void FIGHTSTG_updateEntrance(Task* t, Task** children) {
    Entrance* e = (Entrance*)t;
    if (t->state == TASK_FIRST) {
        load(e, t);
        return;
    }
    if (t->state != TASK_RUNNING) return;
    const int32_t s = t->key2, other = s == SIDE_ENEMY ? SIDE_PLAYER : SIDE_ENEMY;
    const int32_t ft = GFX.funcs.getFrameTime();
    // Read before the switch, so a flash created in substate 2 is first seen here on the next
    // update.
    WhiteFlash* flash = (WhiteFlash*)children[0];
    switch (t->substate) {
        case 0:
            if (e->camera) e->camera->fade(e->camera, &e->camera->current, sideView(e), TURN_FRAMES);
            t->setSubstate(t, 1);
            [[fallthrough]];
        case 1:
            t->counter += ft;
            // Frame time may jump over 30, hence the >= test, with step making sure the opponent
            // is hidden once. At 2 frames per update it vanishes on the 15th and the turn ends on
            // the 30th.
            if (t->counter >= HIDE_AT && t->step == 0) {
                if (ModelControl* o = control(e, other)) o->layers[0].enabled = 0;
                t->step = 1;
            }
            if (t->counter > TURN_FRAMES - 1) t->setSubstate(t, 2);
            return;
        case 2:
            SOUND.playSound((int32_t)ENTRANCE_SOUND);
            children[0] = (Task*)FIGHTSTG_startWhiteFlash(FLASH_FRAMES);
            t->setSubstate(t, 3);
            return;
        case 3:
            // Holds until the flash leaves its first substate; without a flash the swap happens at
            // once.
            if (flash && flash->task.substate == 0) return;
            t->setSubstate(t, 4);
            e->done = 1;
            showEnteringModel(e);
            applyEntranceExtras(e);
            return;
        case 4:
            FIGHTSTG_endWhiteFlash(flash, FLASH_FRAMES);
            t->setSubstate(t, 5);
            return;
        case 5:
            if (!flash) t->setSubstate(t, 6);
            return;
        case 6:
            t->step += ft;
            // Here step counts frames: the view rests about 120 of them on the arrival, or 10 for
            // the stage fighter.
            if (t->step >= (t->key1 == STAGE_FIGHTER ? 10 : 120)) t->setSubstate(t, 7);
            return;
        default:
            if (e->camera) e->camera->fade(e->camera, &e->camera->current, e->camera->getEnemyView(e->camera),
                                           s == SIDE_ENEMY ? 1 : TURN_FRAMES);
            if (ModelControl* m = control(e, s)) m->motion = e->weak ? 2 : 1;
            // Undoes the hiding from substate 1; without this the opponent would stay invisible.
            if (ModelControl* o = control(e, other)) o->layers[0].enabled = 1;
            t->setState(t, TASK_DESTROY);
    }
}
