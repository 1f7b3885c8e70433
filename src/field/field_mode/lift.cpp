// The lift: a platform and a moving part that carry the player 127 pixels up
// or down the screen, with a shake before and after the travel. The hub makes
// one at start; script command 826 makes one too and moves it.
#include "engine/conditions.h"
#include "engine/sound.h"
#include "field/field_events.h"

namespace {

enum : int32_t {
    LIFT_FLAG = 0x1C3D,
    LIFT_RISE = 127,
    LIFT_WAIT = 30,
    // Twice LIFT_RISE, since the travel moves one pixel on every second update.
    LIFT_TRAVEL = 254,
    LIFT_START_SOUND = (int32_t)0x8004103C,
    LIFT_SHAKE_SOUND = 0x1080001,
    LIFT_SHAKE_END = 1000,
    ANIM_MOVING_PART = 2,
    ANIM_PLATFORM = 3,
};

enum LiftMove { MOVE_START, MOVE_WAIT, MOVE_SHAKE, MOVE_TRAVEL, MOVE_LAND, MOVE_FINISH };

Lift* liftOf(Task* task) { return reinterpret_cast<Lift*>(task); }

Actor* player() { return reinterpret_cast<Actor*>(TASK_REGISTRY.funcs.find(TASK_ID_ACTOR, -1, ACTOR_PLAYER)); }

// Offsets count from the heights saved in l->y, not from the current ones, so repeated shakes do
// not add up. A missing tile is skipped.
void placeTiles(Lift* l, int32_t offset) {
    for (int i = 0; i < 2; i++)
        if (l->tiles[i]) l->tiles[i]->y = (int16_t)(l->y[i] + offset);
}

// Fills slot 0 with the platform and slot 1 with the moving part, which starts hidden. If several
// objects share an animation, the last one found is kept.
void findTiles(Lift* l) {
    StageTile* objects = FIELDSTG_state.objects;
    const int32_t count = FIELDSTG_objectCount(objects);
    for (int32_t i = 0; i < count; i++) {
        StageTile& t = objects[i];
        const int slot = t.anim == ANIM_PLATFORM ? 0 : t.anim == ANIM_MOVING_PART ? 1 : -1;
        if (slot < 0) continue;
        l->tiles[slot] = &t;
        // Saved before the rise below, so homeY is the lowered height even for a lift that starts
        // raised.
        l->homeY[slot] = t.y;
        if (l->raised == 1) t.y = (int16_t)(t.y - LIFT_RISE);
        t.visible = slot == 0 ? 1 : 0;
    }
    l->raised = 0;
}

// Serves both the shake before the travel and the one on landing. The end row only resets the
// counter, which travel also uses, and moves to the next substate, so the order of LiftMove
// matters.
void shake(Lift* l, Task* task, Actor* p) {
    const int16_t offset = FIELDSTG_liftShake[l->shake];
    if (offset == LIFT_SHAKE_END) {
        l->shake = 0;
        task->nextSubstate(task);
        return;
    }
    placeTiles(l, offset);
    if (p) p->pos.y = l->playerY + offset * 256;
    l->shake++;
}

// Counts updates, not frame time: the travel takes as many at 50 Hz.
void travel(Lift* l, Task* task, Actor* p) {
    const int32_t dir = l->raised == 1 ? 1 : -1;
    l->shake++;
    if (l->shake <= LIFT_TRAVEL - 1) {
        // Moves on odd counts only: 1, 3 and so on to 253 make exactly 127 steps of one pixel.
        if (l->shake & 1) {
            for (int i = 0; i < 2; i++)
                if (l->tiles[i]) l->tiles[i]->y = (int16_t)(l->tiles[i]->y + dir);
            if (p) p->pos.y += dir * 256;
        }
        return;
    }
    // Sets the final heights from homeY instead of trusting the running sum, and stores them in
    // l->y as the base for the landing shake.
    for (int i = 0; i < 2; i++) {
        l->y[i] = (int16_t)(l->homeY[i] - (dir > 0 ? 0 : LIFT_RISE));
        if (l->tiles[i]) l->tiles[i]->y = l->y[i];
    }
    // Player positions have 256 units to the pixel, so the base for the landing shake shifts by
    // 127 * 256 = 32512.
    l->playerY += dir * (LIFT_RISE << 8);
    if (p) p->pos.y = l->playerY;
    l->shake = 0;
    task->setSubstate(task, MOVE_LAND);
}

void move(Lift* l, Task* task) {
    Actor* p = player();
    switch (task->substate) {
        case MOVE_START:
            if (l->tiles[1]) l->tiles[1]->visible = 1;
            l->timer = 0;
            // The resting heights of tiles and player are taken once here; both shakes and the end
            // of the travel work from them.
            for (int i = 0; i < 2; i++) l->y[i] = l->tiles[i] ? l->tiles[i]->y : 0;
            l->playerY = p ? p->pos.y : 0;
            SOUND.playSound(LIFT_START_SOUND);
            task->setSubstate(task, MOVE_WAIT);
            return;
        case MOVE_WAIT:
            l->timer = (int16_t)(l->timer + GFX.funcs.getFrameTime());
            if (l->timer < LIFT_WAIT) return;
            task->setSubstate(task, MOVE_SHAKE);
            l->shake = 0;
            SOUND.playSound(LIFT_SHAKE_SOUND);
            return;
        case MOVE_SHAKE:
        case MOVE_LAND: shake(l, task, p); return;
        case MOVE_TRAVEL: travel(l, task, p); return;
        // Reached as MOVE_FINISH after the landing shake. Back in TASK_RUNNING the lift does
        // nothing until FIELDSTG_moveLift is called again.
        default:
            if (l->tiles[1]) l->tiles[1]->visible = 0;
            task->setState(task, TASK_RUNNING);
            l->raised = l->raised ? 0 : 1;
            return;
    }
}

}  // namespace

const int16_t FIELDSTG_liftShake[LIFT_SHAKE_ROWS] = {1, 2, 1, 0, -1, -2, -1, 0, LIFT_SHAKE_END};

Task* FIELDSTG_createLift(int32_t id) {
    Task* task = createTaskWithId(FIELDSTG_updateLift, sizeof(Lift), 0, id);
    if (task) liftOf(task)->raised = FLAGS_00.checkCondition(LIFT_FLAG, 1) ? 1 : 0;
    return task;
}

void FIELDSTG_moveLift(Task* lift, int32_t sub, int32_t) {
    if (!lift || (sub != LIFT_UP && sub != LIFT_DOWN)) return;
    // A lift made by the command that moves it has not had its first frame:
    // without the platform and the moving part found, only the player would
    // travel.
    if (lift->state == TASK_FIRST) findTiles(liftOf(lift));
    // Has to follow findTiles, which reads raised as the starting height and then clears it. From
    // here on it is the direction: 1 sends the lift down the screen.
    liftOf(lift)->raised = sub == LIFT_DOWN ? 1 : 0;
    // Skips the TASK_FIRST step of FIELDSTG_updateLift, so the tiles are not searched and shifted
    // a second time.
    lift->setState(lift, TASK_LEAVING);
}

void FIELDSTG_updateLift(Task* task, Task**) {
    Lift* l = liftOf(task);
    switch (task->state) {
        case TASK_FIRST:
            task->setState(task, TASK_RUNNING);
            findTiles(l);
            return;
        case TASK_LEAVING: move(l, task); return;
        default: return;
    }
}
