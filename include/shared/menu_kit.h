// The menu kit every menu overlay carries: the standard scene root, the
// screen fader (the engine's fade task at the overlay's depth), the panel
// fade, the value lerp and the list scroll bar. The code exists once; an
// overlay's copy differs only in the values of its MenuKitCopy.
#pragma once

#include <cstdint>

#include "engine/fade.h"
#include "engine/task.h"

enum {
    MENU_LAYER = 4096,
    PANEL_LEVEL_MAX = 4096,
    PANEL_OPEN_SOUND = 0x40019,
    PANEL_CLOSE_SOUND = 0x4001A,
};

// A panel's opening or closing ramp; `level` 0-4096 is its scale or opacity.
struct PanelAnim {
    int32_t duration;  // frames of an opening
    int32_t step;
    int32_t level;
    int32_t active;
};

struct MenuLerp {
    int32_t duration;
    int32_t value;  // whole value the owner reads
    int32_t fixed;  // 8.8
    int32_t target;
    int32_t step;  // 8.8 per frame
    int32_t active;
};

struct ScrollBar {
    Task task;  // 0 waiting for range and count, 1 drawing, 3 ends
    int32_t layer;
    int32_t depth;
    int32_t x;
    int32_t y;  // thumb top, computed each frame
    int32_t width;
    int32_t size;  // thumb length, 8.8
    int32_t hasCount;
    int32_t pageSize;
    int32_t count;
    int32_t pos;
    int32_t hasRange;
    int32_t top;
    int32_t bottom;
    int32_t posStep;  // track length per row, 8.8
    void (*setX)(ScrollBar* bar, int32_t x, int32_t width);
    void (*setRange)(ScrollBar* bar, int32_t top, int32_t bottom);
    void (*setCount)(ScrollBar* bar, int32_t pageSize, int32_t count);
    void (*setPos)(ScrollBar* bar, int32_t pos);
};

// What tells one overlay's copy of the kit from another's. Copies without a
// scene root of the standard kind leave its two fields empty.
struct MenuKitCopy {
    int32_t primBufferSize;  // asked of the host by the scene root
    Task* (*createRoot)();   // the overlay's root task, the scene root's child
    int32_t otShift;         // layer 4096's ordering table: 2 to this power depths
    int32_t faderLayer;
    int32_t faderDepth;
    int32_t scrollBarDepth;
};

// Panel fade (also called the tween): opening plays 0x40019 and ramps 0 to
// 4096 over `duration` frames; closing plays 0x4001A and ramps down twice as
// fast. A duration outside 1-4096 is taken as the nearest bound.
void menuStartFade(PanelAnim* anim, int32_t opening);
// 1 once the ramp is done (at once when idle), else 0.
int32_t menuUpdateFade(PanelAnim* anim);

// Nothing when from == to. Frames are kept between 1 and 256 times the
// distance, so the step is never 0.
void menuStartLerp(MenuLerp* lerp, int32_t from, int32_t to, int32_t frames);
// The field menu's start: the same, with the panel-open sound whenever it
// starts a move.
void menuStartLerpWithSound(MenuLerp* lerp, int32_t from, int32_t to, int32_t frames);
// 1 once the value has sat on its target for a frame (at once when idle).
int32_t menuUpdateLerp(MenuLerp* lerp);

ScrollBar* menuCreateScrollBar(const MenuKitCopy* copy);
void menuUpdateScrollBar(Task* task, Task** children);
void menuScrollBarSetX(ScrollBar* bar, int32_t x, int32_t width);
void menuScrollBarSetRange(ScrollBar* bar, int32_t top, int32_t bottom);
void menuScrollBarSetCount(ScrollBar* bar, int32_t pageSize, int32_t count);
void menuScrollBarSetPos(ScrollBar* bar, int32_t pos);

// The screen fader on the copy's layer and depth; idle until started.
ScreenFade* menuCreateFader(const MenuKitCopy* copy);

// The scene root's first frame: a fresh screen of 320x240 with layer 4096
// (the copy's depths, black) and the overlay's root task in its one child
// slot.
void menuSceneFirstFrame(Task* scene, Task** children, const MenuKitCopy* copy);

// An overlay's scene root: a bare task with one child slot whose update is
// the copy's `updateScene`.
Task* menuCreateScene(TaskUpdate updateScene);

// Defines PREFIX_updateScene and PREFIX_createScene-style entry `entry` for
// the copy `copy` (a MenuKitCopy object with static storage).
#define MENU_KIT_SCENE(updateName, entryName, copy)                                        \
    void updateName(Task* task, Task** children) {                                         \
        if (task->state == TASK_FIRST) menuSceneFirstFrame(task, children, &(copy));       \
    }                                                                                      \
    Task* entryName() { return menuCreateScene(updateName); }
