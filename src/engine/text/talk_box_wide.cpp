// The wide talk box: the game's talk box widened to its text within the
// configured width, optionally flipped to the speaker's other side, and kept
// on the screen wherever it is moved.
#include "engine/text_boxes.h"
#include "pc/text_settings.h"

namespace {

// Builds the game's box first, then widens it and swaps its setPos for one that clamps x before
// calling the original. The saved function and the flip shift are file-wide, set at creation and
// read at each later move.
void (*realSetPos)(Task* task, int32_t x, int32_t y) = talkBoxSetPos;
int flipShift = 0;

}  // namespace

int32_t tbwBoxWidth(int32_t measured, int32_t max) {
    if (max < TALK_BOX_WIDTH_GAME) max = TALK_BOX_WIDTH_GAME;
    if (max > TALK_BOX_WIDTH_MAX) max = TALK_BOX_WIDTH_MAX;
    if (measured <= 94) return TALK_BOX_WIDTH_MIN;
    return measured < max ? measured : max;
}

// Keeps the outline between 2 and 318 across. At w 200, types 0 and 1 allow x from 202 to 286, and
// types 2 and 3 from 28 to 112.
int32_t tbwClampX(int32_t type, int32_t x, int32_t w) {
    if (w < 140) return x;
    int32_t lo = 28, hi = 286;
    if (type == 2 || type == 3) hi = 312 - w;
    if (type == 0 || type == 1) lo = w + 2;
    if (x < lo) return lo;
    if (x > hi) return hi;
    return x;
}

void wideSetPos(Task* task, int32_t x, int32_t y) {
    TalkBox* b = (TalkBox*)task;
    realSetPos(task, tbwClampX(b->type, x - flipShift, b->w), y);
}

Task* pcCreateTalkBox(int32_t layerId, int16_t x, int16_t y, const void* strings, int32_t index, uint32_t type) {
    int32_t max = tdTalkBoxWidth();
    bool flip = tdTalkBoxFlip() && type <= 1;
    flipShift = flip ? TALK_BOX_FLIP_SHIFT : 0;
    // Adding 2 swaps the side but keeps the height: 0 becomes 2, 1 becomes 3.
    if (flip) type += 2;
    Task* task = createTalkBox(layerId, (int16_t)(x - flipShift), y, strings, index, type);
    if (!task) return nullptr;
    TalkBox* b = (TalkBox*)task;
    if (max > TALK_BOX_WIDTH_GAME || flip) {
        TextWindow* text = (TextWindow*)task->children[TALK_BOX_TEXT];
        if (max > TALK_BOX_WIDTH_GAME && text)
            b->w = (int16_t)tbwBoxWidth(measureText(&text->text[0], &FONT.styles[1], 0), max);
        realSetPos = b->setPos;
        b->setPos = wideSetPos;
        // The shift is added back because wideSetPos subtracts it again; the call also places the
        // windows for the new width.
        wideSetPos(task, b->x + flipShift, b->y);
    }
    tdTalkBoxLog(b->type, b->x, b->y, b->w, b->h);
    return task;
}
