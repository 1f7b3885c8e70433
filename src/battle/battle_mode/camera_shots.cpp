// The scripted battle cameras: the idle shots that cycle through random
// lists of timed shots while the player chooses (turns, side and top views,
// over-the-shoulder spins), and the opening shots of a normal battle.
#include "battle/battle_mode/camera.h"
#include "engine/random.h"
#include "shared/battle_records.h"

// Two tasks steer the battle camera through timed shots, stored as a time and a shot kind with a
// time of -1 as the end. ShotCamera goes from list to list for as long as it lives, while
// CameraShots plays one list and then destroys itself. Both look for the battle camera in their
// first update and do nothing without it, so it must be created first. A shot takes a view from
// the camera's lookups, alters it in place and hands it back through set or fade. The task's
// substate holds the shot kind, and step 0 means the shot still has to be set up.
const CameraShot FIGHTSTG_cameraShots[4][CAMERA_SHOTS_MAX] = {
    {{1800, 1}, {480, 9}, {360, 3}, {300, 4}, {480, 9}, {-1, 0}},
    {{360, 6}, {900, 1}, {300, 5}, {480, 9}, {-1, 0}, {-1, 0}},
    {{1920, 1}, {360, 6}, {180, 7}, {480, 9}, {-1, 0}, {-1, 0}},
    {{90, 10}, {90, 5}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}},
};
// The row is the list just finished and one of its three entries comes next. A repeated entry is
// twice as likely: after list 0, list 1 follows two times in three. No row names itself or list 3,
// so list 3 plays once, at the start.
const int16_t FIGHTSTG_nextShotLists[CAMERA_SHOT_LISTS][3] = {{1, 2, 1}, {0, 2, 2}, {0, 1, 0}, {0, 1, 2}};
// The last entry of each row must stay -1, because the update clamps the shot number to 2 and
// relies on finding the end there.
const CameraShot FIGHTSTG_euCameraShots[3][3] = {
    {{64, 6}, {2, 3}, {-1, 0}},
    {{32, 1}, {32, 4}, {-1, 0}},
    {{32, 2}, {32, 4}, {-1, 0}},
};

namespace {

// Angles count 4096 to the full turn, so 227 is about 20 degrees and 341 about 30.
enum {
    FIRST_LIST = 3,
    TURN_STAGE = 4,
    HALF_TURN = 2048,
    FULL_TURN = 4096,
    SHOULDER = 5120,
    OFFSET_TURN = 227,
    TOP_TURN = 341,
};

void showModel(Models* models, int32_t id, int32_t shown) {
    if (ModelControl* c = models ? models->get(models, id) : nullptr) c->layers[0].enabled = shown;
}

bool turnStage() { return (BATTLE_SETUP.stage & 0xF) == TURN_STAGE; }

// One correction is enough while d is below a full turn: 4090 + 10 gives 4100, which wraps to 4.
void spin(SVECTOR* rot, int32_t d) {
    rot->vy = (int16_t)(rot->vy + d);
    if (rot->vy >= FULL_TURN) rot->vy = (int16_t)(rot->vy - FULL_TURN);
}

void spinBack(SVECTOR* rot, int32_t d) {
    rot->vy = (int16_t)(rot->vy - d);
    if (rot->vy < 0) rot->vy = (int16_t)(rot->vy + FULL_TURN);
}

// Over the partner's shoulder (`enemy` 0) or the enemy's (1): the frame's
// origin moves to that fighter while the camera stays put.
void shoulder(ShotCamera* s, int32_t enemy) {
    // Hides the other fighter's model; startNextShot or the task's end shows it again.
    showModel(s->models, enemy ? SIDE_PLAYER : SIDE_ENEMY, 0);
    s->view = enemy ? s->camera->getFighterView(s->camera, SIDE_ENEMY, 0) : s->camera->getFighterView(s->camera, SIDE_PLAYER, 8);
    const int32_t d = enemy ? -SHOULDER : SHOULDER;
    // The two shifts cancel while the rotation is zero: with tz 0 and vpz 300, the partner's case
    // gives -5120 and 5420, which still add up to 300. Changing one without the others would move
    // the camera.
    s->view->tz -= d;
    s->view->vpz += d;
    s->view->vrz += d;
    s->speed = 1;
}

void setUpShot(ShotCamera* s, int32_t kind) {
    BattleCamera* cam = s->camera;
    switch (kind) {
        case 2:
            s->view = cam->getEnemyView(cam);
            s->view->vpx = -7808, s->view->vpy = -1280, s->view->vpz = 0;
            s->view->vrx = 0, s->view->vry = 1280, s->view->vrz = 0;
            s->view->proj = 152;
            return;
        case 3: shoulder(s, 0); return;
        case 4: shoulder(s, 1); return;
        case 5:
            shoulder(s, 0);
            // Kinds 5 and 6 start off to one side and runShot turns them back across the middle.
            // Kind 5 starting at 227 for 300 units of frame time passes 0 and ends at 4023, which
            // is 73 beyond it.
            s->view->rot.vy = (int16_t)(s->view->rot.vy + OFFSET_TURN);
            return;
        case 6:
            shoulder(s, 1);
            s->view->rot.vy = (int16_t)(s->view->rot.vy - OFFSET_TURN);
            return;
        case 7:
            showModel(s->models, SIDE_ENEMY, 0);
            s->view = cam->getFighterView(cam, SIDE_PLAYER, 10);
            return;
        case 8:
            showModel(s->models, SIDE_ENEMY, 0);
            s->view = cam->getFighterView(cam, SIDE_PLAYER, 8);
            return;
        case 9:
            s->view = cam->getEnemyView(cam);
            s->view->vpx = -5120, s->view->vpy = -10240, s->view->vpz = 0;
            s->view->vrx = s->view->vry = s->view->vrz = 0;
            s->view->proj = 200;
            s->speed = 1;
            // Starts about 30 degrees back, and runShot turns it forward from there.
            s->view->rot.vy = (int16_t)(s->view->rot.vy - TOP_TURN);
            return;
        case 10: s->view = cam->getEnemyView(cam); return;
        default:
            s->view = cam->getEnemyView(cam);
            s->turned = 0;
            // The orbit resumes at the angle where the last one stopped, so shots in between don't
            // make it jump. On the turn stage it starts from the looked-up view's own angle.
            if (!turnStage()) s->view->rot.vy = s->ry;
            return;
    }
}

void runShot(ShotCamera* s, int32_t kind, int32_t ft) {
    SVECTOR* rot = &s->view->rot;
    switch (kind) {
        case 2: case 7: case 8: case 10: return;
        case 3: case 6: case 9: spin(rot, ft * s->speed); return;
        case 4: case 5: spinBack(rot, ft * s->speed); return;
        default:
            // The orbit turns 2 units per unit of frame time, so the 1800 shot covers 3600 of
            // 4096.
            rot->vy = (int16_t)((rot->vy + 2 * ft) & (FULL_TURN - 1));
            s->turned = (int16_t)(s->turned + 2 * ft);
            s->ry = rot->vy;
            // Here the orbit is cut off after half a turn: with no time left, the next update
            // starts the next shot.
            if (turnStage() && s->turned > HALF_TURN) s->time = 0;
            return;
    }
}

void startNextShot(ShotCamera* s) {
    // The last shot may have hidden either fighter, so both come back before the new shot hides
    // its own.
    showModel(s->models, SIDE_PLAYER, 1);
    showModel(s->models, SIDE_ENEMY, 1);
    s->shot++;
    // The bound is tested first, so a list that fills its row without an end mark is not read
    // past.
    if (s->shot >= CAMERA_SHOTS_MAX || FIGHTSTG_cameraShots[s->list][s->shot].time == -1) {
        s->list = FIGHTSTG_nextShotLists[s->list][RANDOM.next() % 3];
        s->shot = 0;
    }
    const CameraShot& shot = FIGHTSTG_cameraShots[s->list][s->shot];
    s->time = shot.time;
    // setUpShot runs at step 0, so the new shot depends on setSubstate putting the step back.
    s->task.setSubstate(&s->task, shot.substate);
}

}  // namespace

Task* FIGHTSTG_createShotCamera() { return createTask(FIGHTSTG_updateShotCamera, sizeof(ShotCamera), 0); }

void FIGHTSTG_updateShotCamera(Task* task, Task**) {
    ShotCamera* s = (ShotCamera*)task;
    const int32_t ft = GFX.funcs.getFrameTime();
    switch (task->state) {
        case TASK_FIRST:
            task->setState(task, TASK_RUNNING);
            s->list = FIRST_LIST;
            s->shot = 0;
            s->time = FIGHTSTG_cameraShots[FIRST_LIST][0].time;
            task->setSubstate(task, FIGHTSTG_cameraShots[FIRST_LIST][0].substate);
            s->camera = (BattleCamera*)TASK_REGISTRY.funcs.find(BATTLE_CAMERA_ID, -1, -1);
            s->models = battleModels();
            if (!s->camera) return;
            s->view = s->camera->getEnemyView(s->camera);
            // Gives the first orbit a starting angle before any orbit has saved one.
            s->ry = s->view->rot.vy;
            return;
        case TASK_RUNNING:
            if (!s->camera) return;
            // Tested before the shot runs, so time overshot by a long frame is dropped, not taken
            // from the next shot.
            if (s->time < 1) startNextShot(s);
            if (task->step == 0) {
                setUpShot(s, task->substate);
                task->step = 1;
            }
            runShot(s, task->substate, ft);
            // Set on each running update, since set copies the view and later turns of the shared
            // one would not reach the camera.
            if (s->view) s->camera->set(s->camera, s->view);
            s->time -= ft;
            return;
        case TASK_DESTROY:
            if (!s->camera) return;
            showModel(s->models, SIDE_PLAYER, 1);
            showModel(s->models, SIDE_ENEMY, 1);
            // Leaves both fighters visible and the camera on the enemy's view, whichever shot was
            // interrupted.
            s->view = s->camera->getEnemyView(s->camera);
            s->camera->set(s->camera, s->view);
            return;
        default:
            return;
    }
}

Task* FIGHTSTG_startCameraShots() { return createTask(FIGHTSTG_updateCameraShots, sizeof(CameraShots), 0); }

namespace {

// Kinds 1 to 5 hand the camera a view or a fade once, then drop to substate 0 and let it stand for
// the rest of the shot. Kind 6 moves by itself and returns early to keep its substate.
void runOpeningShot(CameraShots* s) {
    BattleCamera* cam = s->camera;
    Task* task = &s->task;
    switch (task->substate) {
        case 1: cam->set(cam, cam->getFighterView(cam, SIDE_ENEMY, 0)); break;
        case 2: cam->set(cam, cam->getFighterView(cam, SIDE_PLAYER, 8)); break;
        case 3: cam->set(cam, cam->getEnemyView(cam)); break;
        case 4:
            s->to = *cam->getEnemyView(cam);
            cam->fade(cam, nullptr, &s->to, s->time);
            break;
        case 5:
            s->to = *cam->getFighterView(cam, SIDE_PLAYER, 10);
            cam->fade(cam, nullptr, &s->to, s->time);
            break;
        case 6:
            if (task->step == 0) {
                s->view = cam->getEnemyView(cam);
                // The starting angles are kept apart because the lines below overwrite the view's
                // own on each update.
                s->rx = s->view->rot.vx;
                s->ry = s->view->rot.vy;
                task->step = 1;
            }
            // The time left is the distance from the enemy's view, so the swing closes in as it
            // runs down: at 64 the offsets are -341 and +2048, at 32 they are -170 and +1024.
            s->view->rot.vx = (int16_t)(s->rx - s->time * TOP_TURN / 64);
            s->view->rot.vy = (int16_t)(s->ry + s->time * 32);
            cam->set(cam, s->view);
            return;
        default: return;
    }
    task->setSubstate(task, 0);
}

}  // namespace

void FIGHTSTG_updateCameraShots(Task* task, Task**) {
    CameraShots* s = (CameraShots*)task;
    switch (task->state) {
        case TASK_FIRST: {
            task->setState(task, TASK_RUNNING);
            s->list = (int16_t)(RANDOM.next() & 3);
            // Folding 3 onto 0 gives list 0 two chances in four and the other two lists one each.
            if (s->list == 3) s->list = 0;
            s->shot = 0;
            s->time = FIGHTSTG_euCameraShots[s->list][0].time;
            task->setSubstate(task, FIGHTSTG_euCameraShots[s->list][0].substate);
            s->camera = (BattleCamera*)TASK_REGISTRY.funcs.find(BATTLE_CAMERA_ID, -1, -1);
            s->models = battleModels();
            if (!s->camera) return;
            s->view = s->camera->getEnemyView(s->camera);
            // Falls through so that the first shot is on screen in the task's first update.
            [[fallthrough]];
        }
        case TASK_RUNNING:
            if (!s->camera) return;
            if (s->time < 1) {
                s->shot++;
                const CameraShot& shot = FIGHTSTG_euCameraShots[s->list][s->shot < 3 ? s->shot : 2];
                if (shot.time == -1) {
                    task->setState(task, TASK_DESTROY);
                    return;
                }
                s->time = shot.time;
                task->setSubstate(task, shot.substate);
            }
            runOpeningShot(s);
            s->time -= GFX.funcs.getFrameTime();
            return;
        case TASK_DESTROY: {
            // The camera may have gone first when the whole battle is torn
            // down: ask the registry again rather than trust the kept pointer.
            BattleCamera* cam = (BattleCamera*)TASK_REGISTRY.funcs.find(BATTLE_CAMERA_ID, -1, -1);
            if (cam) cam->set(cam, cam->getEnemyView(cam));
            return;
        }
        default:
            return;
    }
}
