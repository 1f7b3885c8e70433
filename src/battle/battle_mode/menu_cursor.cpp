// The battle menus' row cursor: pulsing row sprites, up and down without
// wrap, and the animated bar copied into both display buffers by the
// vertical-blank hook. The hook is one slot of GFX; a cursor clears it only
// while it is its own, so an older cursor's end never removes a newer one's.
#include "battle/battle_mode/menu.h"
#include "engine/sound.h"
#include "libgpu.h"
#include "pc/battle_vram.h"

namespace {

enum { BAR_SIZE = 12, SECOND_BUFFER = 256, BLINK_PERIOD = 20, BLINK_ROWS = 4 };

// One set of packets serves all cursors, as only one can hold the hook. Static storage keeps them
// valid after the hook returns, while the GPU may still be reading them.
DR_MOVE barMoves[4];
OT_TAG barOt[2];

void addMove(int32_t index, int32_t srcX, int32_t x, int32_t y) {
    RECT src = {(int16_t)srcX, CURSOR_BAR_V, BAR_SIZE, BAR_SIZE};
    SetDrawMove(&barMoves[index], &src, x, y);
    addPrim(&barOt[0], &barMoves[index]);
}

}  // namespace

// The cursors' layouts: rows, bar place and step, row sprite, its place and step.
const CursorLayout FIGHTSTG_commandCursor = {COMMAND_ROWS, 17, 110, 19, 34, 16, 109, 19};
// A row sprite of -1 means the menu has no pulsing sprites, only the bar, so the sprite place and
// step go unused.
const CursorLayout FIGHTSTG_techCursor = {TECH_PAGE_ROWS, 14, 69, 14, -1, 0, 0, 0};
const CursorLayout FIGHTSTG_itemCursor = {ITEM_PAGE_ROWS, 14, 69, 14, -1, 0, 0, 0};
const CursorLayout FIGHTSTG_switchCursor = {2, 17, 78, 32, 47, 16, 77, 32};
const CursorLayout FIGHTSTG_pairCursors[2] = {{4, 168, 147, 19, 36, 167, 146, 19}, {2, 168, 166, 19, 34, 167, 165, 19}};
const CursorLayout FIGHTSTG_changeCursor = {4, 168, 147, 19, 36, 167, 146, 19};
const CursorLayout FIGHTSTG_confusedCursor = {COMMAND_ROWS, 17, 110, 19, 34, 16, 109, 19};

MenuCursor* FIGHTSTG_createCursor(const CursorLayout* layout) {
    MenuCursor* c = (MenuCursor*)createTask(FIGHTSTG_updateCursor, sizeof(MenuCursor), 0);
    // The layout is copied, so a caller may pass a local one and change the row count later
    // through `params`.
    if (c) c->params = *layout;
    return c;
}

void FIGHTSTG_drawCursorSprites(MenuCursor* c) {
    const int32_t rows = c->params.count < CURSOR_SPRITE_ROWS ? c->params.count : CURSOR_SPRITE_ROWS;
    for (int32_t i = 0; i < rows; i++) {
        if (c->blink[i] != 0 || i == c->sel) {
            c->blink[i] += GFX.funcs.getFrameTime();
            // The selected row loops and keeps the excess: 18 + 3 = 21 becomes 1. A row the cursor
            // has left finishes its pulse and then rests at 0.
            if (c->blink[i] >= BLINK_PERIOD) c->blink[i] = i == c->sel ? c->blink[i] - BLINK_PERIOD : 0;
        }
        // Four time units per palette row: a counter of 0 to 19 gives rows 0 to 4.
        const int32_t row = c->blink[i] >> 2;
        battleDrawFrame(0, c->params.sprite, c->params.spriteX, c->params.spriteY + i * c->params.spriteStep, 1,
                        row > BLINK_ROWS ? 0 : row);
    }
}

void FIGHTSTG_updateCursor(Task* task, Task**) {
    MenuCursor* c = (MenuCursor*)task;
    switch (task->state) {
        case TASK_FIRST:
            task->setState(task, TASK_RUNNING);
            return;
        case TASK_RUNNING:
            break;
        case TASK_DESTROY:
            if (GFX.vsyncArg == c) FIGHTSTG_resetCursorHook();
            return;
        default:
            return;
    }
    // Substates 0 and 1 let an update pass each before the hook is claimed, replacing the cursor
    // that held it.
    if (task->substate < 2) {
        task->nextSubstate(task);
    } else if (task->substate == 2) {
        GFX.vsyncFunc = FIGHTSTG_drawCursorBar;
        GFX.vsyncArg = c;
        task->setSubstate(task, 3);
    }
    if (c->params.sprite != -1) FIGHTSTG_drawCursorSprites(c);
    // A locked cursor goes on pulsing but takes no more input.
    if (c->locked == 1) return;
    const uint16_t pad = (uint16_t)(battlePadRepeated() | battlePadPressed());
    if (pad & MENU_PAD_UP) {
        if (c->sel > 0) {
            c->sel--;
            SOUND.playSound(MENU_SOUND_MOVE);
        }
    } else if (pad & MENU_PAD_DOWN) {
        // The second test covers an empty or shrunken list: with a count of 0, row 0 differs from
        // -1 but is not below 0, so the cursor stays.
        if (c->sel != c->params.count - 1 && c->sel < c->params.count) {
            c->sel++;
            SOUND.playSound(MENU_SOUND_MOVE);
        }
    }
}

// Runs as the vertical-blank hook. It interrupts the drawing in progress, queues the bar copies
// and then resumes what it interrupted; when BreakDraw returns -1 no copy is made and the
// animation frame stands still.
void FIGHTSTG_drawCursorBar(void* arg) {
    MenuCursor* c = (MenuCursor*)arg;
    void* drawing = BreakDraw();
    if (drawing != (void*)-1) {
        c->frame = c->frame >= MENU_CURSOR_FRAMES - 1 ? 0 : c->frame + 1;
        ClearOTag(barOt, 2);
        const int32_t x = c->params.x;
        const int32_t y = c->params.y + c->sel * c->params.step;
        addMove(0, c->frame * BAR_SIZE, x, y);
        // The same bar goes 256 lines lower, so it shows whichever display buffer is up.
        addMove(1, c->frame * BAR_SIZE, x, y + SECOND_BUFFER);
        if (c->prevSel != c->sel) {
            const int32_t old = c->params.y + c->prevSel * c->params.step;
            // addPrim puts each packet in front of those already linked, so these blanks, though
            // added last, are drawn before the new bar and cannot wipe it.
            addMove(2, CURSOR_BAR_BLANK_X, x, old);
            addMove(3, CURSOR_BAR_BLANK_X, x, old + SECOND_BUFFER);
        }
        // The GPU must be idle before a new list is handed to it.
        while (IsIdleGPU(0) != 0) {
        }
        ContinueDraw(barOt, drawing);
    }
    c->prevSel = c->sel;
}

// Clears the slot without asking who owns it, so a caller must first compare `vsyncArg` with its
// own cursor.
void FIGHTSTG_resetCursorHook() {
    GFX.vsyncFunc = nullptr;
    GFX.vsyncArg = nullptr;
}
