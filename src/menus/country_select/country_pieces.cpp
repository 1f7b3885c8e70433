// The language selection's pieces: the drifting background with its fade to
// black, the blinking cursor with its confirm flash, and the three panels
// that unfold from a screen edge and fold back.
#include "menus/country_select.h"

#include "engine/fade.h"
#include "engine/file.h"
#include "engine/gfx.h"
#include "engine/sprite.h"
#include "pc/state_scope.h"

namespace {

// Draws and animates the pieces of a choice screen, each piece being a task whose tick function
// switches on the task's state. The background and the cursor loop while running, and a leaving
// state makes them play an ending and destroy themselves. The panels use that same leaving state
// as a trigger: it sends them back to running with a tween switched on, and a stored phase decides
// whether the tween opens or folds. The pieces share one sprite drawer, which drawer() sets up
// afresh, so scale, pivot and clut settings have to follow that call.
enum {
    DEPTH = 1,
    TEXTURE_X = 640,
    TEXTURE_Y = 0,
    SCROLL_WRAP = 192,
    PATTERN_WRAP = 96,
    FADE_UPDATES = 30,
    BLINK_WRAP = 32,
    CURSOR_FRAME = 4,
    END_FRAME = 255,
    MAX_TICKS = 4,
};

PC_SCOPE_DATA(cntysel) SpriteDrawer gDrawer;

SpriteDrawer* drawer() {
    initSpriteDrawer(&gDrawer);
    gDrawer.setLayerId(CNTY_SEL_LAYER, DEPTH);
    gDrawer.setTexture(TEXTURE_X, TEXTURE_Y);
    return &gDrawer;
}

// The file number fills the upper 16 bits of the id and the entry number the lower ones; entry 0
// is the sprite sheet, entry 1 the image archive the root loads.
const uint8_t* sheet() { return FILE_CACHE.getEntry((uint32_t)CNTY_SEL_FILE << 16 | 0); }

void draw(SpriteDrawer* d, int32_t frame, int32_t x, int32_t y) {
    if (const uint8_t* s = sheet()) d->draw(s, frame, x, y);
}

// What tells the three panels apart.
struct PanelKind {
    int32_t frame;
    int32_t x, y;  // also the pivot
    int32_t scalesY;
    int32_t altClut;
};

const PanelKind TOP = {2, 148, 0, 1, 0};
const PanelKind RIGHT = {1, 320, 20, 0, 0};
const PanelKind LEFT = {3, 0, 158, 0, 1};

PanelTask* startPanel(TaskUpdate update) {
    return (PanelTask*)createTask(update, (int32_t)sizeof(PanelTask), 0);
}

// Pivot and draw position are the same point, so scaling one axis from 0 makes the panel grow out
// of its anchor: y 0 for TOP, x 320 for RIGHT, x 0 for LEFT.
void drawPanel(const PanelKind& kind, PanelTask* panel) {
    SpriteDrawer* d = drawer();
    if (kind.altClut) d->setAltClut(0, 496);
    d->setScale(panel->scaleX, panel->scaleY, CNTY_SEL_SCALE_ONE);
    d->setPivot(kind.x, kind.y);
    draw(d, kind.frame, kind.x, kind.y);
}

// The duration test also keeps the division from a zero divisor. Multiplying first keeps the
// precision: from 0 to 4096 over 10, time 3 gives 12288 / 10 = 1228.
int32_t tweenValue(int32_t duration, int32_t from, int32_t to, int32_t time) {
    if (duration < 1 || time >= duration) return to;
    return from + time * (to - from) / duration;
}

// Shared tick of the panels. A panel starts folded, with its moving axis at 0, and rests in
// substate 0, drawn at its last scale, until someone sets TASK_LEAVING.
void tickPanel(const PanelKind& kind, Task* task, int32_t (*scale)(PanelTask*, int32_t),
               void (*drawIt)(PanelTask*)) {
    PanelTask* panel = (PanelTask*)task;
    int16_t& axis = kind.scalesY ? panel->scaleY : panel->scaleX;
    switch (task->state) {
        case TASK_FIRST:
            task->nextState(task);
            panel->phase = 0;
            panel->scaleX = kind.scalesY ? CNTY_SEL_SCALE_ONE : 0;
            panel->scaleY = kind.scalesY ? 0 : CNTY_SEL_SCALE_ONE;
            return;
        // Not an ending: this restarts the clock and turns the tween on. The phase flips only when
        // a tween finishes, so a trigger during a tween replays the same direction from its start.
        case TASK_LEAVING:
            panel->time = 0;
            task->setState(task, TASK_RUNNING);
            task->setSubstate(task, 1);
            drawIt(panel);
            return;
        case TASK_RUNNING:
            if (task->substate == 1) axis = (int16_t)scale(panel, panel->phase);
            drawIt(panel);
            return;
        default: return;
    }
}

// One tween step of a panel's phase: the axis value, and the phase flipped
// once the remembered time has passed the row's duration.
template <typename Tween>
int32_t stepTween(PanelTask* panel, const Tween* rows, int32_t phase) {
    const Tween& row = rows[phase & 1];
    int32_t was = panel->time++;
    // The test uses the time before the increment, the tween the time after it. With duration 5
    // the fifth call already returns `to`, the sixth holds it, and the seventh flips the phase and
    // stops.
    if (was > row.duration) {
        panel->phase = (int16_t)(phase ^ 1);
        panel->task.setSubstate(&panel->task, 0);
        return row.to;
    }
    return tweenValue(row.duration, row.from, row.to, panel->time);
}

}  // namespace

const PanelTween CNTY_SEL_topPanelTweens[2] = {{10, 4096, 0}, {5, 0, 4096}};
const PanelTween CNTY_SEL_rightPanelTweens[2] = {{10, 4096, 0}, {5, 0, 4096}};
const LeftPanelTween CNTY_SEL_leftPanelTweens[2] = {{10, 4096, 0, 0}, {5, 0, 4096, 0}};
// The durations add up to 42 ticks, which fits into the 43 updates the menu waits after a confirm
// when an update takes one tick.
const AnimFrame CNTY_SEL_cursorFlash[5] = {{8, 4}, {9, 4}, {10, 4}, {11, 30}, {END_FRAME, 999}};

Task* CNTY_SEL_startBackgroundTask() {
    return createTask(CNTY_SEL_tickBackground, (int32_t)sizeof(CountryBackgroundTask), 0);
}

void CNTY_SEL_tickBackground(Task* task, Task**) {
    CountryBackgroundTask* bg = (CountryBackgroundTask*)task;
    switch (task->state) {
        case TASK_FIRST:
            task->nextState(task);
            bg->scroll = 0;
            return;
        case TASK_RUNNING:
            bg->scroll = (int16_t)((bg->scroll + 1) % SCROLL_WRAP);
            CNTY_SEL_drawBackground(bg);
            return;
        case TASK_LEAVING:
            // Substate 0 marks the first leaving update, so the fade counter is cleared once and
            // the pattern keeps drifting under the fade.
            if (task->substate == 0) {
                bg->fade = 0;
                task->setSubstate(task, 1);
            }
            bg->scroll = (int16_t)((bg->scroll + 1) % SCROLL_WRAP);
            CNTY_SEL_drawBackground(bg);
            CNTY_SEL_drawFade(CNTY_SEL_getFadeLevel(bg->fade));
            // Counted after drawing, so the fade is drawn for times 0 to 29 and the task ends on
            // the 30th update.
            if (++bg->fade > FADE_UPDATES - 1) task->setState(task, TASK_DESTROY);
            return;
        default: return;
    }
}

void CNTY_SEL_drawBackground(CountryBackgroundTask* bg) {
    // Half speed: the pattern moves one pixel every two updates, and scroll 191 gives 95 before
    // both start again at 0.
    int32_t s = (bg->scroll / 2) % PATTERN_WRAP;
    draw(drawer(), 0, s, s);
}

// Time 15 gives 127 and time 29 gives 246; the cap keeps later times within the uint8_t that
// drawFade casts to.
int32_t CNTY_SEL_getFadeLevel(int32_t time) { return time < FADE_UPDATES ? time * 255 / FADE_UPDATES : 255; }

void CNTY_SEL_drawFade(int32_t level) {
    const CntySelRect& r = CNTY_SEL_fadeRect;
    fadeDrawSubtractQuad(GFX.funcs.getLayer(CNTY_SEL_LAYER), 0, r.x, r.y, r.x + r.w, r.y + r.h, (uint8_t)level);
}

CursorTask* CNTY_SEL_startCursorTask() {
    CursorTask* cursor = (CursorTask*)createTask(CNTY_SEL_tickCursor, (int32_t)sizeof(CursorTask), 0);
    // Set at creation rather than in the first tick, because the menu calls it through the pointer
    // as soon as its next substate runs.
    if (cursor) cursor->setSelection = CNTY_SEL_setCursorSelection;
    return cursor;
}

void CNTY_SEL_tickCursor(Task* task, Task**) {
    CursorTask* cursor = (CursorTask*)task;
    switch (task->state) {
        case TASK_FIRST: task->nextState(task); return;
        case TASK_RUNNING:
            cursor->blink = (cursor->blink + 1) % BLINK_WRAP;
            // Blink 0 to 31 becomes frame 0 to 7, each held for four updates. The frame is used as
            // a clut row, so the blink is a change of colours.
            cursor->frame = (int16_t)(cursor->blink / 4);
            CNTY_SEL_drawCursor(cursor);
            return;
        case TASK_LEAVING:
            if (task->substate == 0) {
                cursor->anim.index = 0;
                cursor->anim.timer = CNTY_SEL_cursorFlash[0].duration;
                task->setSubstate(task, 1);
            }
            cursor->frame = CNTY_SEL_stepAnimation(&cursor->anim, CNTY_SEL_cursorFlash, 0);
            // The end marker is no clut row, so the task must return before drawing with it.
            if (cursor->frame == END_FRAME) {
                task->setState(task, TASK_DESTROY);
                return;
            }
            CNTY_SEL_drawCursor(cursor);
            return;
        default: return;
    }
}

void CNTY_SEL_drawCursor(CursorTask* cursor) {
    SpriteDrawer* d = drawer();
    d->setClutRow(cursor->frame);
    // The selection picks the sprite, from frame 4 up, and not a position: each choice is drawn at
    // 0, 0.
    draw(d, cursor->selection + CURSOR_FRAME, 0, 0);
}

void CNTY_SEL_setCursorSelection(CursorTask* cursor, int32_t selection) { cursor->selection = (int16_t)selection; }

// Advances the list by the elapsed frame time and returns the frame to show. The list must finish
// with an END_FRAME row, since nothing else bounds the index.
int16_t CNTY_SEL_stepAnimation(AnimState* anim, const AnimFrame* frames, int32_t depth) {
    // The end row stays put: a list does not loop.
    if (frames[anim->index].frame == END_FRAME) return END_FRAME;
    // Time is taken off in the outer call only; the recursive one just checks whether the next row
    // has already run out too.
    if (depth == 0) {
        int32_t ticks = GFX.funcs.getFrameTime();
        anim->timer = (int16_t)(anim->timer - (ticks > MAX_TICKS ? MAX_TICKS : ticks));
    }
    if (anim->timer > 0) return frames[anim->index].frame;
    anim->index++;
    if (frames[anim->index].frame == END_FRAME) return END_FRAME;
    // Adding to the timer carries the overshoot over: timer 1 less 3 ticks is -2, and a next row
    // of 4 leaves 2.
    anim->timer = (int16_t)(anim->timer + frames[anim->index].duration);
    return CNTY_SEL_stepAnimation(anim, frames, depth + 1);
}

PanelTask* CNTY_SEL_startTopPanelTask() { return startPanel(CNTY_SEL_tickTopPanel); }
void CNTY_SEL_tickTopPanel(Task* task, Task**) { tickPanel(TOP, task, CNTY_SEL_getTopPanelScale, CNTY_SEL_drawTopPanel); }
void CNTY_SEL_drawTopPanel(PanelTask* panel) { drawPanel(TOP, panel); }
// Advances the panel's time as well as returning the scale, so it may be called just once per
// update.
int32_t CNTY_SEL_getTopPanelScale(PanelTask* panel, int32_t phase) {
    return stepTween(panel, CNTY_SEL_topPanelTweens, phase);
}

PanelTask* CNTY_SEL_startRightPanelTask() { return startPanel(CNTY_SEL_tickRightPanel); }
void CNTY_SEL_tickRightPanel(Task* task, Task**) {
    tickPanel(RIGHT, task, CNTY_SEL_getRightPanelScale, CNTY_SEL_drawRightPanel);
}
void CNTY_SEL_drawRightPanel(PanelTask* panel) { drawPanel(RIGHT, panel); }
int32_t CNTY_SEL_getRightPanelScale(PanelTask* panel, int32_t phase) {
    return stepTween(panel, CNTY_SEL_rightPanelTweens, phase);
}

PanelTask* CNTY_SEL_startLeftPanelTask() { return startPanel(CNTY_SEL_tickLeftPanel); }
void CNTY_SEL_tickLeftPanel(Task* task, Task**) {
    tickPanel(LEFT, task, CNTY_SEL_getLeftPanelScale, CNTY_SEL_drawLeftPanel);
}
void CNTY_SEL_drawLeftPanel(PanelTask* panel) { drawPanel(LEFT, panel); }
int32_t CNTY_SEL_getLeftPanelScale(PanelTask* panel, int32_t phase) {
    return stepTween(panel, CNTY_SEL_leftPanelTweens, phase);
}
