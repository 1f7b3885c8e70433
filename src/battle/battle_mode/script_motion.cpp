// What the battle scripts set going: moves (a straight blend to a target
// over a time), jumps (arcs in place, forward, back home and a landing, eased
// on the sine curves) and the turning camera of a lost battle, which plays
// the partner's fall at quarter speed while the view circles it.
#include "battle/battle_mode/battle_script.h"
#include "battle/battle_mode/interp.h"
#include "battle/battle_mode/stage.h"
#include "engine/gfx.h"

// Moves, jumps and the camera turn are tasks that step themselves once per update. A start
// function creates the task and fills in its fields; the update function does the set-up that
// depends on the frame count in the first state, then runs on into the running state in the same
// update. Moves and jumps write into the ModelControl they were given, with t counting up to
// T_FULL, and set the exact end position last. The camera turn changes the shared
// FIGHTSTG_fighterView and hands it to the battle camera, with a fall script as its child.
enum { T_FULL = 4096, TURN_COUNT = 239, TURN_STAGE = 23, TURN_FADE = 30, TURN_POINT = 11, FALL_SCRIPT = 3 };

const JumpParams FIGHTSTG_jumps[JUMP_KINDS] = {{640, 136}, {1280, 102}, {1920, 81}, {2560, 64}, {1280, 64}, {0, 42}};

namespace {

SVECTOR vec(ShortVec3 v) {
    SVECTOR s{};
    s.vx = v.x;
    s.vy = v.y;
    s.vz = v.z;
    return s;
}

}  // namespace

MoveTask* FIGHTSTG_startMove(ModelControl* control, ShortVec3 target, int32_t time) {
    MoveTask* m = (MoveTask*)createTask(FIGHTSTG_updateMove, sizeof(MoveTask), 0);
    if (!m) return nullptr;
    m->control = control;
    m->to = target;
    // The blend starts from where the model stands now, so a move that replaces another goes on
    // from the point that one had reached.
    m->from = control->pos;
    // The division rounds down: a fade time of 30 gives a step of 136, and 30 steps reach only
    // 4080, so the end comes with the 31st.
    m->tStep = T_FULL / battleFadeTime(time);
    return m;
}

void FIGHTSTG_updateMove(Task* task, Task**) {
    MoveTask* m = (MoveTask*)task;
    if (task->state == TASK_FIRST) {
        // t starts one step in, so the first position written already differs from the start.
        m->t = FIGHTSTG_battle.frames * m->tStep;
        task->setState(task, TASK_RUNNING);
    }
    if (task->state != TASK_RUNNING) return;
    const SVECTOR from = vec(m->from), to = vec(m->to);
    SVECTOR out{};
    FIGHTSTG_interp.lerp(&from, &to, m->t, &out);
    m->control->pos = ShortVec3{out.vx, out.vy, out.vz};
    m->t += FIGHTSTG_battle.frames * m->tStep;
    if (m->t >= T_FULL) {
        // t may step past 4096, for example from 4080 to 4216, so the target is copied instead of
        // blended.
        m->control->pos = m->to;
        task->setState(task, TASK_DESTROY);
    }
}

Jump* FIGHTSTG_startJump(ModelControl* control, int32_t kind, int32_t distance) {
    if (kind < 1 || kind > JUMP_KINDS) return nullptr;
    Jump* j = (Jump*)createTask(FIGHTSTG_updateJump, sizeof(Jump), 0);
    if (!j) return nullptr;
    j->kind = kind;
    j->control = control;
    j->distance = distance;
    // The starting height matters to kinds 1 to 3, which ease from it; the other kinds work from
    // the home height.
    j->y = control->pos.y;
    j->height = FIGHTSTG_jumps[kind - 1].height;
    j->speed = FIGHTSTG_jumps[kind - 1].speed;
    return j;
}

void FIGHTSTG_updateJump(Task* task, Task**) {
    Jump* j = (Jump*)task;
    ModelControl& c = *j->control;
    const auto E = FIGHTSTG_interp.ease;
    if (task->state == TASK_FIRST) {
        j->zTravel = 0;
        if (j->kind == 4) j->zTravel = j->distance + HOME_STEP;
        // Kind 5 takes the plain distance to home: from z 700 with home at 100 it is 600. The sign
        // comes from the side below, not from the subtraction.
        if (j->kind == 5) j->zTravel = c.pos.z > c.homePos.z ? c.pos.z - c.homePos.z : c.homePos.z - c.pos.z;
        if (c.id == SIDE_ENEMY) j->zTravel = -j->zTravel;
        j->t = FIGHTSTG_battle.frames * j->speed;
        task->setState(task, TASK_RUNNING);
    }
    if (task->state == TASK_RUNNING) {
        if (j->kind == 4 || j->kind == 5)
            c.pos.y = (int16_t)(c.homePos.y - E(2, j->t, j->height));
        else if (j->kind == 6)
            c.pos.y = (int16_t)E(0, j->t, c.homePos.y);
        else
            c.pos.y = (int16_t)(E(1, j->t, j->y) - E(2, j->t, j->height));
        if (j->kind == 4) c.pos.z = (int16_t)(c.homePos.z + E(0, j->t, j->zTravel));
        if (j->kind == 5) c.pos.z = (int16_t)(c.homePos.z + j->zTravel - E(0, j->t, j->zTravel));
        j->t += FIGHTSTG_battle.frames * j->speed;
        // At speed 136 and one battle frame per update, t passes 4095 after 30 updates; the
        // landing is done in the next one.
        if (j->t > T_FULL - 1) task->setState(task, TASK_LEAVING);
        return;
    }
    if (task->state == TASK_LEAVING) {
        // The last eased step seldom falls on the exact end of the curve, so the landing sets the
        // end position outright: home height for kinds 4 to 6, 0 for kinds 1 to 3.
        c.pos.y = j->kind >= 4 ? c.homePos.y : 0;
        if (j->kind == 4) c.pos.z = (int16_t)(c.homePos.z + j->zTravel);
        if (j->kind == 5) c.pos.z = c.homePos.z;
        task->setState(task, TASK_DESTROY);
    }
}

Task* FIGHTSTG_startCameraTurn() {
    return createTask(FIGHTSTG_updateCameraTurn, sizeof(CameraTurn), sizeof(Task*));
}

void FIGHTSTG_updateCameraTurn(Task* task, Task** children) {
    CameraTurn* turn = (CameraTurn*)task;
    // The destroy state sets the battle speed to 0 again; otherwise the 2 set at the start would
    // outlast the turn.
    if (task->state == TASK_DESTROY) {
        FIGHTSTG_battle.setSpeed(0);
        return;
    }
    if (task->state == TASK_FIRST) {
        turn->camera = (BattleCamera*)TASK_REGISTRY.funcs.find(BATTLE_CAMERA_ID, -1, -1);
        if (turn->camera) turn->camera->getFighterView(turn->camera, SIDE_PLAYER, TURN_POINT);
        CameraView& v = FIGHTSTG_fighterView;
        // The z of the reference point moves into tz while its distance to the eye stays the same:
        // vrz 300 and vpz -1000 become 0 and -1300, with tz 300.
        const int32_t back = v.vrz;
        v.vrz = 0;
        v.vpz -= back;
        v.tz = back;
        if (FightStage* st = (FightStage*)TASK_REGISTRY.funcs.find(STAGE_TASK_ID, -1, -1))
            st->setStage(st, TURN_STAGE, TURN_FADE, TURN_FADE);
        if (Models* models = battleModels())
            if (ModelControl* enemy = models->get(models, SIDE_ENEMY)) enemy->layers[0].enabled = 0;
        FIGHTSTG_battle.setSpeed(2);
        BattleScript* fall = FIGHTSTG_createBattleScript();
        if (fall) {
            fall->index = FALL_SCRIPT;
            fall->enemy = 0;
        }
        children[0] = (Task*)fall;
        task->setState(task, TASK_RUNNING);
    }
    const int32_t ft = GFX.funcs.getFrameTime();
    if (task->state == TASK_RUNNING) {
        // The substate serves as the clock. With a frame time of 1 the 240th update passes
        // TURN_COUNT and leaves; the view below goes on turning in the leaving state too.
        task->substate += ft;
        if (task->substate > TURN_COUNT) task->setState(task, TASK_LEAVING);
    }
    FIGHTSTG_fighterView.rot.vy = (int16_t)(FIGHTSTG_fighterView.rot.vy + 2 * ft);
    if (turn->camera) turn->camera->set(turn->camera, &FIGHTSTG_fighterView);
}
