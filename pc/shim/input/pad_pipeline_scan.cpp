// Finding the text windows of the current mode: the tasks among its heap
// blocks, the windows of running talk and message boxes, and whether a
// cursor or a yes-or-no choice is up.
#include "pc/pad_pipeline.h"

#include "engine/heap.h"
#include "engine/text_boxes.h"
#include "engine/text_window.h"
#include "field/field_mode.h"
#include "field/field_events.h"

namespace {

// The mode's blocks hold other records too; only a block large enough for the
// record is read as one.
template <typename Record>
Record* recordIn(HostBlock* b) {
    return static_cast<Record*>(padHeapRecord(b, sizeof(Record)));
}

TextWindow* windowChild(const Task* box, int index) {
    if (!box->children || box->childCount <= index) return nullptr;
    Task* child = box->children[index];
    return child && child->update == updateTextWindow ? reinterpret_cast<TextWindow*>(child) : nullptr;
}

}  // namespace

void* padHeapRecord(HostBlock* b, size_t size) {
    if (pcHeapBlockTag(b) != HEAP_TAG_MODE || (size_t)pcHeapBlockSize(b) < size) return nullptr;
    return pcHeapBlockData(b);
}

int padDialogueWindows(TextWindow** out, int* questionUp) {
    int n = 0;
    *questionUp = 0;
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) {
        Task* t = recordIn<Task>(b);
        if (!t) continue;
        if (t->update == updateCursor || t->update == FIELDSTG_runChoice) *questionUp = 1;
        TextWindow* w = nullptr;
        if (t->update == updateTalkBox && t->state == TASK_RUNNING) w = windowChild(t, TALK_BOX_TEXT);
        if (t->update == updateMessageBox && t->state == TASK_RUNNING && t->substate == 1)
            w = windowChild(t, MESSAGE_BOX_WINDOW);
        if (w && n < PAD_TEXT_SLOTS) out[n++] = w;
    }
    return n;
}

int padTextWindows(PadTextWin* out, int cap, int* questionUp) {
    TextWindow* dialogue[PAD_TEXT_SLOTS];
    int nd = padDialogueWindows(dialogue, questionUp);
    int n = 0;
    for (HostBlock* b = pcHeapFirstBlock(); b && n < cap; b = pcHeapNextBlock(b)) {
        TextWindow* w = recordIn<TextWindow>(b);
        if (!w || w->task.update != updateTextWindow) continue;
        int isDialogue = 0;
        for (int i = 0; i < nd; i++) isDialogue |= dialogue[i] == w;
        out[n++] = PadTextWin{w,          isDialogue,   w->task.state, w->task.substate, w->task.step,
                              w->task.counter, w->start, w->visible,  &w->typeDelay};
    }
    return n;
}
