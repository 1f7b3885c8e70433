// Balloons: the bubble icon over a field character (a trigger slot's offer,
// the mark after fishing, the bubbles event scripts show with commands 803
// to 806). It grows, shows its animated icon, and shrinks when told.
#include "engine/file.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "field/field_events.h"

namespace {

// PAGE_X and PAGE_Y are the texture position handed to setTexture, LIFT is subtracted from the
// actor's y when drawing, and the SUB_ values are the script command numbers that
// FIELDSTG_balloonCommand answers to.
enum {
    ANIM_END = 255,
    ICON_ROW_QUIET = 1,
    DRAW_DEPTH = 1,
    PAGE_X = 512,
    PAGE_Y = 256,
    LIFT = 27,
    SUB_SHOW = 805,
    SUB_CLOSE = 806,
    SUB_SHOW_QUIET = 807,
};

struct PopTiming {
    int32_t start, open, end;
};
// The draw call divides these by 4 to pick the bubble's sheet frame: 200 to 212 grows through
// frames 50 to 53, and 212 to 220 shrinks through 53 to 55. The other set runs 65 to 67, then up
// to 69.
const PopTiming kPopKind0 = {200, 212, 220};
const PopTiming kPopOther = {260, 268, 276};

Balloon* balloonOf(Task* task) { return reinterpret_cast<Balloon*>(task); }

// A row number outside the table falls back to row 0 instead of reading past it.
const uint8_t* iconRow(const Balloon* b) {
    const int32_t row = b->task.key2;
    return FIELDSTG_triggerAnims[row >= 0 && row < BALLOON_ROWS ? row : 0];
}

// Substate 0 sets the start time, 1 counts up to the open time, and 2 holds there. Only substate 2
// lets the draw call add the icon.
void grow(Balloon* b) {
    Task* t = &b->task;
    if (t->substate == 0) {
        b->pop = b->popStart;
        t->setSubstate(t, 1);
    }
    if (t->substate == 1) {
        b->pop += GFX.funcs.getFrameTime();
        if (b->pop >= b->popOpen) {
            b->pop = b->popOpen;
            t->setSubstate(t, 2);
        }
    }
    FIELDSTG_drawBalloon(b);
}

}  // namespace

// Each row is pairs of sheet frame and duration, closed by ANIM_END. Row 1 shows frame 1 for 10,
// then frame 2 for 10.
const uint8_t FIELDSTG_triggerAnims[BALLOON_ROWS][BALLOON_ROW_BYTES] = {
    {0, 60, 255},
    {1, 10, 2, 10, 255},
    {3, 22, 4, 22, 255},
    {5, 4, 6, 5, 7, 4, 53, 60, 255},
    {8, 22, 9, 22, 255},
    {10, 22, 11, 22, 255},
    {16, 22, 17, 22, 255},
    {14, 22, 15, 22, 255},
    {12, 22, 13, 22, 255},
    {18, 22, 19, 22, 255},
    {69, 22, 70, 22, 255},
};

Task* FIELDSTG_createBalloon(int32_t kind, int32_t row, int32_t id) {
    Task* task = createTaskWithId(FIELDSTG_updateBalloon, sizeof(Balloon), 0, id);
    if (!task) return nullptr;
    task->key1 = kind;
    task->key2 = row;
    return task;
}

Task* FIELDSTG_createPlayerBalloon(int32_t id) { return FIELDSTG_createBalloon(0, 0, id); }

// A character that is not found leaves the actor null, and the first update then falls back to the
// player.
void FIELDSTG_balloonCommand(Task* task, int32_t sub, int32_t character) {
    if (!task) return;
    if (sub == SUB_CLOSE) {
        task->setState(task, TASK_LEAVING);
        return;
    }
    if (sub != SUB_SHOW && sub != SUB_SHOW_QUIET) return;
    task->key2 = sub == SUB_SHOW ? 0 : ICON_ROW_QUIET;
    balloonOf(task)->actor = reinterpret_cast<Actor*>(TASK_REGISTRY.funcs.find(TASK_ID_ACTOR, character, -1));
}

void FIELDSTG_updateBalloon(Task* task, Task** children) {
    Balloon* b = balloonOf(task);
    switch (task->state) {
        case TASK_FIRST: {
            if (!b->actor) b->actor = FIELDSTG_findPlayer();
            // Without an actor the state stays TASK_FIRST, so the search repeats on the next
            // update.
            if (!b->actor) return;
            const PopTiming& p = task->key1 == 0 ? kPopKind0 : kPopOther;
            b->popStart = p.start;
            b->popOpen = p.open;
            b->popEnd = p.end;
            if (task->key2 != ICON_ROW_QUIET) SOUND.playSound(BALLOON_SOUND);
            task->setState(task, TASK_RUNNING);
        }
            [[fallthrough]];
        case TASK_RUNNING:
            // An open menu stops both the timing and the drawing of a running balloon.
            if (FIELDSTG_state.menuOpen) return;
            grow(b);
            return;
        case TASK_LEAVING:
            // Shrinking counts on from the current pop value, so for key1 0 an open balloon goes
            // from 212 to 220.
            b->pop += GFX.funcs.getFrameTime();
            if (b->pop >= b->popEnd) {
                b->pop = b->popEnd;
                task->setState(task, TASK_DESTROY);
            }
            FIELDSTG_drawBalloon(b);
            return;
        default: return;
    }
}

void FIELDSTG_drawBalloon(Balloon* b) {
    if (!b->actor) return;
    const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(BALLOON_SHEET_FILE, 0));
    if (!sheet) return;
    const int32_t x = b->actor->tile.x, y = b->actor->tile.y - b->actor->z / 256 - LIFT;
    static SpriteDrawer drawer;
    initSpriteDrawer(&drawer);
    drawer.bind(&drawer);
    SPRITE_DRAWER->setLayerId(FIELD_LAYER_MAP, DRAW_DEPTH);
    SPRITE_DRAWER->setTexture(PAGE_X, PAGE_Y);
    SPRITE_DRAWER->setFollowScroll(1);
    // Stepping the animation happens inside drawing, so a second draw in one frame would also
    // advance the icon twice.
    if (b->task.state == TASK_RUNNING && b->task.substate == 2) SPRITE_DRAWER->draw(sheet, FIELDSTG_stepBalloonAnim(b), x, y);
    SPRITE_DRAWER->draw(sheet, b->pop / 4, x, y);
}

int32_t FIELDSTG_stepBalloonAnim(Balloon* b) {
    const uint8_t* row = iconRow(b);
    b->time -= GFX.funcs.getFrameTime();
    // The test is below zero, so a duration of 10 with a frame time of 2 shows the icon for six
    // calls: 10, 8, 6, 4, 2, 0.
    if (b->time < 0) {
        b->frame += 2;
        // Every row ends within its nine bytes; an index at the end starts over.
        if (b->frame + 1 >= BALLOON_ROW_BYTES || row[b->frame] == ANIM_END) b->frame = 0;
        b->time = row[b->frame + 1];
    }
    return row[b->frame];
}
