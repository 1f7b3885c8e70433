// The field camera: scrolls the map layer to keep an actor (normally the
// player) or a fixed point in view within the map's bounds, snapping or
// panning to a new target, and shakes the picture with a rumble.
#include "engine/game_state.h"
#include "engine/sound.h"
#include "field/field_actors.h"

namespace {

enum : int32_t { RUMBLE = (int32_t)0xA00431BF, KIOSK_MODE = 734, SCREEN_W = 320, SCREEN_H = 240, PLAYER_FROM_TOP = 140 };

Camera* findCamera() { return reinterpret_cast<Camera*>(TASK_REGISTRY.funcs.find(TASK_ID_CAMERA, -1, -1)); }

int32_t panStep(int32_t d) {
    const int32_t m = d < 0 ? -d : d;
    const int32_t s = m >= 5 ? m / 4 : m >= 3 ? m / 2 : 1;
    return d < 0 ? -s : s;
}

void stopRumble(Camera* c) {
    if (c->voice == -1) return;
    SOUND.keyOff(RUMBLE, c->voice);
    c->voice = -1;
}

// The scroll on one axis: the wanted one kept inside the map, and a map
// smaller than the screen (a mod's new stage may be one tile) centred,
// where keeping inside would push it to the screen's far edge.
int32_t scrollOf(int32_t wanted, int32_t bound, int32_t screen) {
    if (bound < screen) return (bound - screen) / 2;
    if (wanted < 0) return 0;
    return wanted > bound - screen ? bound - screen : wanted;
}

void findBounds(Camera* c) {
    if (c->hasBounds) return;
    Task* streamer = TASK_REGISTRY.funcs.find(TASK_ID_MAP_STREAMER, -1, -1);
    if (!streamer) {
        c->bounds = GAME.funcs.getMode() == KIOSK_MODE ? Vec2{1280, 1024} : Vec2{0x7FFF, 0x7FFF};
        return;
    }
    if (streamer->state != TASK_RUNNING) return;
    MapStreamer* m = reinterpret_cast<MapStreamer*>(streamer);
    m->getSize(m, &c->bounds);
    // A background that could not be read has no size: it bounds nothing,
    // rather than scrolling the picture off the screen.
    if (c->bounds.x <= 0 || c->bounds.y <= 0) c->bounds = Vec2{0x7FFF, 0x7FFF};
    c->hasBounds = 1;
}

}  // namespace

const int8_t FIELDSTG_shakeOffsets[5][2] = {{0, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};

Task* FIELDSTG_createCamera() {
    Task* t = createTaskWithId(FIELDSTG_updateCamera, sizeof(Camera), 0, TASK_ID_CAMERA);
    if (t) reinterpret_cast<Camera*>(t)->voice = -1;
    return t;
}

void FIELDSTG_updateCamera(Task* task, Task** children) {
    Camera* c = reinterpret_cast<Camera*>(task);
    switch (task->state) {
        case TASK_FIRST:
            c->target = FIELDSTG_findPlayer();
            c->snap = 1;
            if (c->target) task->setState(task, TASK_RUNNING);
            return;
        case TASK_RUNNING: break;
        case TASK_DESTROY: stopRumble(c); return;
        default: return;
    }
    if (task->substate == 0 && c->target)
        c->center = Vec2{c->target->tile.x, c->target->tile.y - c->target->z / 256};
    else if (task->substate == 1)
        c->center = Vec2{c->spotX, c->spotY};
    if (task->step == 0 && !c->snap) task->setStep(task, 1);
    if (task->step == 1) {
        const int32_t dx = c->center.x - c->pan.x, dy = c->center.y - c->pan.y;
        if (dx && dy) {
            c->pan.x += panStep(dx);
            c->pan.y += panStep(dy);
            c->center = c->pan;
        } else {
            task->setStep(task, 2);
        }
    }
    FIELDSTG_scrollCamera(c);
}

Camera* FIELDSTG_followWithCamera(int32_t snap, int32_t character) {
    Camera* c = findCamera();
    if (!c) return nullptr;
    c->snap = snap;
    c->targetId = character;
    c->target = reinterpret_cast<Actor*>(TASK_REGISTRY.funcs.find(TASK_ID_ACTOR, character, -1));
    c->pan = c->center;
    c->task.setSubstate(&c->task, 0);
    return c;
}

Camera* FIELDSTG_pointCamera(int32_t snap, int32_t x, int32_t y) {
    Camera* c = findCamera();
    if (!c) return nullptr;
    c->snap = snap;
    c->spotX = x;
    c->spotY = y;
    c->pan = c->center;
    c->task.setSubstate(&c->task, 1);
    return c;
}

void FIELDSTG_shakeCamera(int32_t on) {
    if (Camera* c = findCamera()) c->shaking = on ? 1 : 0;
}

void FIELDSTG_scrollCamera(Camera* c) {
    findBounds(c);
    const int32_t x = scrollOf(c->center.x - SCREEN_W / 2, c->bounds.x, SCREEN_W);
    const int32_t y = scrollOf(c->center.y - PLAYER_FROM_TOP, c->bounds.y, SCREEN_H);
    int index = 0;
    if (c->shaking) {
        c->shake = (c->shake + 1) % 4;
        index = c->shake + 1;
        if (c->voice == -1) c->voice = SOUND.playSound(RUMBLE);
    } else {
        stopRumble(c);
    }
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    if (layer)
        layer->setScroll(layer, (x + FIELDSTG_shakeOffsets[index][0]) * 256, (y + FIELDSTG_shakeOffsets[index][1]) * 256);
}
