// The menu cursor: a text window showing one icon, poking at intervals.
#include "engine/gfx.h"
#include "engine/text_boxes.h"

namespace {

const uint8_t FRAME_0[] = {0x81, 0x85, 0};
const uint8_t FRAME_1[] = {0x81, 0x86, 0};
const uint8_t FRAME_2[] = {0x81, 0x87, 0};
const uint8_t FRAME_3[] = {0x81, 0x88, 0};

// A delay of 0 or less has always passed.
bool waited(int32_t since, int32_t delay) { return delay <= 0 || (GFX.funcs.getTime() - since) / delay >= 1; }

void showFrame(Cursor* c, TextWindow* w, int32_t frame) {
    c->frame = frame;
    w->setText(w, CURSOR_FRAMES[frame]);
}

}  // namespace

// Index 4 shows FRAME_2 again, so a poke runs 1, 2, 3, 2 and returns to the resting frame 0.
const uint8_t* const CURSOR_FRAMES[CURSOR_FRAME_COUNT] = {FRAME_0, FRAME_1, FRAME_2, FRAME_3, FRAME_2};

Cursor* createCursor(int16_t layerId, int32_t depth, int16_t x, int16_t y) {
    // Leaves room for one child, the text window that updateCursor creates.
    Cursor* c = (Cursor*)createTask(updateCursor, (int32_t)sizeof(Cursor), (int32_t)sizeof(Task*));
    if (!c) return nullptr;
    c->layerId = layerId;
    c->depth = depth;
    c->x = x;
    c->y = y;
    c->visible = 1;
    c->idleDelay = 32;
    c->frameDelay = 6;
    c->setVisible = cursorSetVisible;
    c->setPos = cursorSetPos;
    c->setPalette = cursorSetPalette;
    c->setIdleDelay = cursorSetIdleDelay;
    c->setFrameDelay = cursorSetFrameDelay;
    c->setStill = cursorSetStill;
    return c;
}

void updateCursor(Task* task, Task** children) {
    Cursor* c = (Cursor*)task;
    if (task->state == TASK_FIRST) {
        if (!children[0]) children[0] = (Task*)createTextWindow((int16_t)c->layerId, 1, (int16_t)c->x, (int16_t)c->y);
        TextWindow* w = (TextWindow*)children[0];
        // The state stays TASK_FIRST, so the next update tries to create the window again.
        if (!w) return;
        w->setText(w, CURSOR_FRAMES[c->frame]);
        w->setVisible(w, (uint8_t)c->visible);
        // Depth is handed over only here. The palette is not: a setter called before this update
        // leaves dirty set, and the next update applies it.
        w->setDepth(w, c->depth);
        c->time = GFX.funcs.getTime();
        task->setState(task, TASK_RUNNING);
        return;
    }
    TextWindow* w = (TextWindow*)children[0];
    if (task->state != TASK_RUNNING || !w) return;
    if (c->dirty) {
        w->setVisible(w, (uint8_t)c->visible);
        w->setPos(w, (int16_t)c->x, (int16_t)c->y);
        w->setPalette(w, (uint8_t)c->palette);
        c->dirty = 0;
    }
    // A hidden cursor still passes on its changes above, but its animation stands still.
    if (!c->visible) return;
    if (c->still) {
        if (c->frame != 0) showFrame(c, w, 0);
        return;
    }
    // Substate 0 rests on frame 0 and substate 1 plays the poke. With delays 32 and 6, and an
    // update at each time, a rest begun at 0 shows frame 1 at 32, the next ones at 38, 44 and 50,
    // and frame 0 again at 56.
    if (task->substate == 0) {
        if (!waited(c->time, c->idleDelay)) return;
        c->time = GFX.funcs.getTime();
        showFrame(c, w, 1);
        task->substate = 1;
        return;
    }
    if (!waited(c->time, c->frameDelay)) return;
    c->time = GFX.funcs.getTime();
    int32_t next = c->frame + 1;
    if (next >= CURSOR_FRAME_COUNT) {
        next = 0;
        task->substate = 0;
    }
    showFrame(c, w, next);
}

void cursorSetVisible(Cursor* c, int32_t visible) {
    c->visible = visible;
    c->dirty = 1;
    if (visible) return;
    // Hiding breaks off a poke. With time at 0, a cursor shown again starts a new one in its first
    // update if getTime has reached idleDelay.
    c->task.substate = 0;
    c->time = 0;
}

void cursorSetPos(Cursor* c, int32_t x, int32_t y) {
    c->x = x;
    c->y = y;
    c->dirty = 1;
}

void cursorSetPalette(Cursor* c, int32_t palette) {
    c->palette = palette;
    c->dirty = 1;
}

void cursorSetIdleDelay(Cursor* c, int32_t delay) { c->idleDelay = delay; }

void cursorSetFrameDelay(Cursor* c, int32_t delay) { c->frameDelay = delay; }

void cursorSetStill(Cursor* c, int32_t still) { c->still = still; }
