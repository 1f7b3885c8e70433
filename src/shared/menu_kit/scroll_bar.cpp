// The list scroll bar: a white thumb whose length shows the visible share of
// a list and whose position follows the first visible row.
#include "shared/menu_kit.h"

#include "engine/gfx.h"

namespace {

// Draws a list's thumb as a flat white quad, sized and placed in 24.8 fixed point. The owner sets
// column, range and count on the created task; once range and count are both known the update
// fixes the scale and starts drawing, and from then on the position alone moves the thumb.
void drawThumb(ScrollBar* bar) {
    Layer* layer = GFX.funcs.getLayer(bar->layer);
    if (!layer) return;
    POLY_F4* quad = (POLY_F4*)GFX.funcs.getPrim();
    setPolyF4(quad);
    setRGB0(quad, 255, 255, 255);
    int32_t len = bar->size >> 8;
    setXY4(quad, bar->x, bar->y, bar->x + bar->width, bar->y, bar->x, bar->y + len, bar->x + bar->width,
           bar->y + len);
    addPrim(layer->getOtEntry(layer, bar->depth), quad);
    GFX.funcs.setPrim(quad + 1);
}

}  // namespace

ScrollBar* menuCreateScrollBar(const MenuKitCopy* copy) {
    ScrollBar* bar = (ScrollBar*)createTask(menuUpdateScrollBar, (int32_t)sizeof(ScrollBar), 0);
    if (!bar) return nullptr;
    bar->layer = MENU_LAYER;
    bar->depth = copy->scrollBarDepth;
    bar->setX = menuScrollBarSetX;
    bar->setRange = menuScrollBarSetRange;
    bar->setCount = menuScrollBarSetCount;
    bar->setPos = menuScrollBarSetPos;
    return bar;
}

void menuScrollBarSetX(ScrollBar* bar, int32_t x, int32_t width) {
    bar->x = x;
    bar->width = width;
}

void menuScrollBarSetRange(ScrollBar* bar, int32_t top, int32_t bottom) {
    bar->top = top;
    bar->bottom = bottom;
    bar->hasRange = 1;
}

void menuScrollBarSetCount(ScrollBar* bar, int32_t pageSize, int32_t count) {
    bar->pageSize = pageSize;
    bar->count = count;
    bar->hasCount = 1;
}

void menuScrollBarSetPos(ScrollBar* bar, int32_t pos) { bar->pos = pos; }

void menuUpdateScrollBar(Task* task, Task**) {
    ScrollBar* bar = (ScrollBar*)task;
    switch (task->state) {
        case TASK_LEAVING:
        case TASK_DESTROY:
            return;
        case TASK_RUNNING: {
            int32_t lowest = bar->bottom - (bar->size >> 8);
            // With a range of 100, ten rows and a page of four, the thumb is 40 long and each row
            // moves it by 10. Position 3 puts it 30 below the top; position 7 would give 70 and is
            // held at 60, where the thumb ends on the bottom.
            if (bar->pos < bar->count - 1) {
                int32_t y = bar->top + ((bar->pos * bar->posStep) >> 8);
                bar->y = y < lowest ? y : lowest;
            } else {
                bar->y = lowest;
            }
            drawThumb(bar);
            return;
        }
        default:
            // The scale is worked out once, here; a later count does not resize a running bar.
            if (!bar->hasRange || !bar->hasCount) return;
            // An empty list counts as one row: no division by zero.
            bar->posStep = ((bar->bottom - bar->top) * 256) / (bar->count < 1 ? 1 : bar->count);
            bar->size = bar->posStep * bar->pageSize;
            task->setState(task, TASK_RUNNING);
    }
}
