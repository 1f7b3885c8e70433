// The launch: an actor walks to the nearest launcher, the launcher plays, and
// the actor flies to its destination along a quarter sine, spinning; the
// followers wait and catch up when it lands.
#include "engine/game_state.h"
#include "engine/sound.h"
#include "field/field_actors.h"
#include "field/field_mode.h"
#include "field/stage_objects.h"
#include "libgte.h"

namespace {

// Runs one launch as a task. The first update picks the launcher and the take-off point; the
// running state then goes through substates for the walk, the launcher's playing, the flight and
// the end, and the destroy state hands the actor back. Substates 0 to 2 do their setup at step 0
// and wait or move on later updates. The destination is held by pointer and read again at landing,
// so it must outlive the flight.
enum {
    LAUNCHER_SOUND = 0x4001D,
    FLIGHT_END = 4096,
    FLIGHT_SPEED = 24,
    FAR = 0x8000,
    TAKE_OFF_DX = 20,
    TAKE_OFF_DY = 13,
    MODE_LIGHTS_745 = 620,
    MODE_LIGHTS_746 = 724,
};

Launch* launchOf(Task* task) { return reinterpret_cast<Launch*>(task); }

// Vertical distance counts double: 10 across and 20 down give 10 + 2 * 20 = 50. The launcher's
// key1 and key2 serve as its x and y.
int32_t distance(const Actor* a, const Task* launcher) {
    const int32_t dx = a->tile.x - launcher->key1, dy = a->tile.y - launcher->key2;
    return (dx < 0 ? -dx : dx) + 2 * (dy < 0 ? -dy : dy);
}

Task* nearestLauncher(const Actor* a) {
    Task* best = nullptr;
    int32_t bestDistance = FAR;
    for (Task* t = TASK_REGISTRY.funcs.find(TASK_ID_LAUNCHER, -1, -1); t; t = TASK_REGISTRY.funcs.findNext()) {
        const int32_t d = distance(a, t);
        // Strictly less, so the first of two equally near launchers wins, and one at 0x8000 or
        // beyond is not picked.
        if (d < bestDistance) {
            best = t;
            bestDistance = d;
        }
    }
    return best;
}

// A launcher torn down with its stage counts as done playing.
bool launcherPlaying(const Task* launcher) {
    // Compares addresses and reads the state only on a match, so a launcher that has left the
    // registry is not touched.
    for (Task* t : TASK_REGISTRY.tasks)
        if (t == launcher) return t->state == TASK_LEAVING;
    return false;
}

void place(Actor* a, int32_t x, int32_t y) {
    a->tile = Vec2{x, y};
    a->pos = Vec2{x << 8, y << 8};
}

void fly(Launch* l) {
    Task* t = &l->task;
    Actor* a = l->actor;
    if (t->step == 0) {
        const int32_t dx = l->dest->x - l->start.x, dy = l->dest->y - l->start.y;
        l->dist = Vec2{dx < 0 ? -dx : dx, dy < 0 ? -dy : dy};
        l->negX = dx < 0;
        l->negY = dy < 0;
        t->nextStep(t);
    }
    t->counter += GFX.funcs.getFrameTime() * FLIGHT_SPEED;
    // From 0 and at a frame time of 1, the counter grows by 24 and passes 4096 on update 171
    // (4104). The actor is then put exactly on the destination, free of rounding.
    if (t->counter > FLIGHT_END) {
        t->counter = FLIGHT_END;
        place(a, l->dest->x, l->dest->y);
        t->setSubstate(t, 3);
        return;
    }
    const int32_t ox = FIELDSTG_scaleSin(t->counter, l->dist.x), oy = FIELDSTG_scaleSin(t->counter, l->dist.y);
    place(a, l->start.x + (l->negX ? -ox : ox), l->start.y + (l->negY ? -oy : oy));
    a->dir = (GFX.funcs.getTime() / 2) % 8;
    a->hasShadow = 0;
}

void run(Launch* l) {
    Task* t = &l->task;
    Actor* a = l->actor;
    switch (t->substate) {
        case 0:
            if (t->step == 0) {
                a->setGoal(a, l->start.x, l->start.y, 0);
                FIELDSTG_haltPartners();
                t->nextStep(t);
            } else if (!a->isWalking(a)) {
                t->setSubstate(t, 1);
            }
            return;
        case 1:
            if (t->step == 0) {
                l->from->setState(l->from, TASK_LEAVING);
                SOUND.playSound(LAUNCHER_SOUND);
                t->nextStep(t);
            } else if (!launcherPlaying(l->from)) {
                t->setSubstate(t, 2);
            }
            return;
        case 2: fly(l); return;
        default: t->setState(t, TASK_DESTROY); return;
    }
}

// Ends the spin, the missing shadow and the partners' halt. Clearing busy matters as much as the
// control: the player's walking and flight functions return at once while it is set.
void land(Actor* a) {
    a->dir = 0;
    a->hasShadow = 1;
    FIELDSTG_state.busy = 0;
    a->resetControl(a);
    FIELDSTG_resumePartners();
}

}  // namespace

// A full circle is 4096 for rsin, so angle 4096 becomes a quarter turn and gives the whole radius.
// Halfway, at 2048, rsin(512) is 2896 and a radius of 100 gives 70: the flight starts fast and
// slows towards its end.
int32_t FIELDSTG_scaleSin(int32_t angle, int32_t radius) { return radius * rsin(angle / 4) / 4096; }

Task* FIELDSTG_createLaunch(Actor* actor, SlotDest* dest) {
    Task* task = createTask(FIELDSTG_runLaunch, sizeof(Launch), 0);
    if (task) {
        launchOf(task)->actor = actor;
        launchOf(task)->dest = dest;
    }
    const int32_t mode = GAME.funcs.getMode();
    if (mode == MODE_LIGHTS_745) WSTAG745_startEvent8000();
    if (mode == MODE_LIGHTS_746) WSTAG746_startEvent8000();
    return task;
}

void FIELDSTG_runLaunch(Task* task, Task**) {
    Launch* l = launchOf(task);
    switch (task->state) {
        case TASK_FIRST:
            l->from = nearestLauncher(l->actor);
            if (!l->from) {
                // Nothing to launch from: the destroy step gives the actor
                // its control back.
                task->setState(task, TASK_DESTROY);
                return;
            }
            l->start = Vec2{l->from->key1 + TAKE_OFF_DX, l->from->key2 + TAKE_OFF_DY};
            task->setState(task, TASK_RUNNING);
            return;
        case TASK_RUNNING: run(l); return;
        case TASK_DESTROY: land(l->actor); return;
        default: return;
    }
}
