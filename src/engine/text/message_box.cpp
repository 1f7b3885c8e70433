// The narration box: a three-line window over a screen-wide frame that
// stretches open, blinks an arrow at button waits and fades out.
#include "engine/file.h"
#include "engine/text_boxes.h"
#include "engine/sound.h"
#include "text_window_sheet.h"

namespace {

// Runs a narration box as a parent task and a frame task that signal each other through substates.
// The parent waits for the frame to reach substate 1, then shows the text window and passes button
// presses on to it. Once the text is finished, the parent moves the frame to substate 2 and waits
// for its child slot to empty. The frame keeps its own scale and fade row and queues its two
// pieces again on later updates. Scales are fixed point, with 4096 as full size.
void drawBoxPiece(const uint8_t* sheet, int32_t layerId, int32_t frame, int32_t scale, int32_t pivotX, int32_t row) {
    SheetDrawer sd(layerId);
    sd.d.setClutRow(row);
    if (scale != 4096) {
        sd.d.setScale(scale, 4096, 4096);
        sd.d.setPivot(pivotX, 196);
    }
    sd.d.draw(sheet, frame, 0, 166);
}

// The scale counts only in substate 0 and the fade row only in substate 2; otherwise both pieces
// are drawn at full size with palette row 0.
void drawMessageBoxFrame(MessageBoxFrame* f) {
    const uint8_t* sheet = textBoxSheet();
    if (!sheet) return;
    bool opening = f->task.substate == 0, fading = f->task.substate == 2;
    int32_t scale = opening ? f->scale : 4096;
    int32_t row = fading ? f->fadeRow : 0;
    drawBoxPiece(sheet, f->layerId, 8, scale, 320, row);
    drawBoxPiece(sheet, f->layerId, 9, scale, 0, row);
}

// The blink keeps one sprite and cycles its palette row through 0 to 4, stepping once more than 3
// time units have passed.
void drawMessageBoxArrow(MessageBoxFrame* f) {
    int32_t now = GFX.funcs.getTime();
    if (now - f->arrowTime > 3) {
        f->arrowTime = now;
        f->arrowFrame = (f->arrowFrame + 1) % 5;
    }
    const uint8_t* sheet = textBoxSheet();
    if (!sheet) return;
    SheetDrawer sd(f->layerId);
    sd.d.setClutRow(f->arrowFrame);
    sd.d.draw(sheet, 10, 292, 205);
}

}  // namespace

const uint8_t* textBoxSheet() { return FILE_CACHE.getEntry(fileEntryKey(FONT_SHEET_FILE, 0)); }

Task* createMessageBox(int32_t layerId, const void* strings, int32_t index) {
    Task* box = createTask(updateMessageBox, (int32_t)sizeof(Task), 2 * (int32_t)sizeof(Task*));
    if (!box) return nullptr;
    TextWindow* w = createTextWindow((int16_t)layerId, 1, 18, 176);
    if (w) {
        w->setLines(w, 3);
        w->setString(w, strings, index);
        w->setVisible(w, 0);
        w->setTypeDelay(w, 6);
    }
    box->children[MESSAGE_BOX_WINDOW] = (Task*)w;
    MessageBoxFrame* f = createMessageBoxFrame(layerId);
    box->children[MESSAGE_BOX_FRAME] = (Task*)f;
    return box;
}

MessageBoxFrame* createMessageBoxFrame(int32_t layerId) {
    MessageBoxFrame* f = (MessageBoxFrame*)createTask(updateMessageBoxFrame, (int32_t)sizeof(MessageBoxFrame), 0);
    if (!f) return nullptr;
    f->layerId = layerId;
    SOUND.playSound(BOX_SOUND_OPEN);
    return f;
}

void updateMessageBox(Task* task, Task** children) {
    TextWindow* w = (TextWindow*)children[MESSAGE_BOX_WINDOW];
    MessageBoxFrame* f = (MessageBoxFrame*)children[MESSAGE_BOX_FRAME];
    if (task->state == TASK_FIRST) {
        task->setState(task, TASK_RUNNING);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    switch (task->substate) {
    case 0:
        // Substate 1 of the frame means it is fully open; showing the text earlier would put it
        // over a box still stretching.
        if (w && f && !w->isVisible(w) && f->task.substate == 1) {
            w->setVisible(w, 1);
            task->setSubstate(task, 1);
        }
        return;
    case 1:
        if (!w || !f) return;
        if (w->isFinished(w)) {
            f->task.setSubstate(&f->task, 2);
            w->setVisible(w, 0);
            task->setSubstate(task, 2);
            SOUND.playSound(BOX_SOUND_CLOSE);
            return;
        }
        if (textButtonPressed(BOX_CONFIRM_BUTTON)) w->showPage(w);
        f->showArrow = w->isWaitingForButton(w);
        return;
    default:
        // The frame marks itself destroyed after its fade, and the parent holds on until that slot
        // reads null.
        if (!f) task->setState(task, TASK_DESTROY);
        return;
    }
}

void updateMessageBoxFrame(Task* task, Task**) {
    MessageBoxFrame* f = (MessageBoxFrame*)task;
    if (task->state == TASK_FIRST) {
        task->setState(task, TASK_RUNNING);
        f->scaleStep = ZOOM_OPEN_SPEED;
        return;
    }
    if (task->state != TASK_RUNNING) return;
    switch (task->substate) {
    case 0:
        f->scale = (int16_t)(f->scale + f->scaleStep);
        // A scale of exactly 4096 still counts as opening, so the change to substate 1 comes one
        // update later; an overshoot such as 4200 is cut back to 4096.
        if (f->scale > 4096) {
            f->scale = 4096;
            task->setSubstate(task, 1);
        }
        break;
    case 1:
        if (f->showArrow) drawMessageBoxArrow(f);
        break;
    default: {
        int32_t now = GFX.funcs.getTime();
        if (now - f->time > 2) {
            f->time = now;
            // Rows 0 to 4 are drawn; the step to 5 destroys the task and returns before drawing,
            // so no row past 4 is asked of the sheet.
            if (++f->fadeRow > 4) {
                task->setState(task, TASK_DESTROY);
                return;
            }
        }
        break;
    }
    }
    drawMessageBoxFrame(f);
}
