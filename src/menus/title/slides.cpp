// The two title slides: the halves of the title that fly in from the side
// in 11 updates and rest. Japanese titles take the alternative forms.
#include "menus/title.h"

#include "engine/sprite.h"

namespace {

// Ten steps of 32 pixels put a slide 320 pixels from its rest, and each startX below agrees:
// TITLE0 rests at 19 and starts at 19 - 320 = -301. A change to either number needs new start
// columns too.
enum { ENTRANCE_STEPS = 10, STEP_PIXELS = 32 };

struct SlideForm {
    int32_t startX, startY;
    int32_t restX;  // also y stays
    int32_t direction;  // x = restX + direction * 32 * steps
    int32_t frame;
    // Set only in the two alternative forms; with 0 here tickSlide ignores slide->skip and the
    // slide waits to be shown.
    int32_t honoursSkip;
};

const SlideForm TITLE0_ALT = {-303, 61, 17, -1, 0, 1};
const SlideForm TITLE0 = {-301, 24, 19, -1, 0, 0};
const SlideForm TITLE1_ALT = {527, 34, 207, 1, 1, 1};
const SlideForm TITLE1 = {339, 111, 19, 1, 1, 0};

SlideTask* startSlide(TaskUpdate update, void (*show)(Task*), int32_t skip) {
    SlideTask* slide = (SlideTask*)createTask(update, (int32_t)sizeof(SlideTask), 0);
    if (!slide) return nullptr;
    slide->skip = skip;
    slide->layerId = TITLE_LAYER;
    slide->depth = TITLE_DEPTH;
    slide->show = show;
    return slide;
}

// Starts the entrance of a waiting slide. A call in any state but TASK_RUNNING is dropped, not
// remembered, so the slide must have had its first tick; a second call in mid-flight restarts it
// from ten steps.
void showSlide(Task* piece) {
    if (piece->state != TASK_RUNNING) return;
    piece->setSubstate(piece, 1);
    ((SlideTask*)piece)->steps = ENTRANCE_STEPS;
}

void drawSlide(const SlideForm& form, SlideTask* slide) {
    SpriteDrawer* d = titleSheetDrawer();
    // The palette place that loadTitleImages gives the title images; the two must change together.
    d->setAltClut(0, 496);
    titleSheetDraw(d, form.frame, slide->x, slide->y);
}

void tickSlide(const SlideForm& form, Task* task) {
    SlideTask* slide = (SlideTask*)task;
    switch (task->state) {
        case TASK_FIRST:
            slide->x = form.startX;
            slide->y = form.startY;
            // Skipping leaves x at startX here; the TASK_LEAVING case then moves it to rest.
            if (form.honoursSkip && slide->skip)
                task->setState(task, TASK_LEAVING);
            else
                task->nextState(task);
            return;
        case TASK_RUNNING: {
            // Until showSlide sets substate 1 the slide draws nothing.
            if (task->substate == 0) return;
            slide->x = form.restX + form.direction * STEP_PIXELS * slide->steps;
            // The count drops after x is worked out, so steps run 10, 9 ... 0 and TITLE1 goes 339,
            // 307 ... 19. The update that finds 0 has reached the rest place and ends the
            // entrance.
            int32_t was = slide->steps--;
            if (was < 1) task->setState(task, TASK_LEAVING);
            drawSlide(form, slide);
            return;
        }
        // Here the slide is at rest and is drawn on every tick; it does not go away.
        case TASK_LEAVING:
            if (task->substate == 0) {
                slide->x = form.restX;
                slide->y = form.startY;
                task->nextSubstate(task);
            }
            drawSlide(form, slide);
            return;
        default: return;
    }
}

}  // namespace

void STQZTITL_showTitle0(Task* piece) { showSlide(piece); }
void STQZTITL_showTitle1(Task* piece) { showSlide(piece); }

SlideTask* STQZTITL_startTitle0AltTask(int32_t skip) {
    return startSlide(STQZTITL_tickTitle0Alt, STQZTITL_showTitle0, skip);
}
void STQZTITL_tickTitle0Alt(Task* task, Task**) { tickSlide(TITLE0_ALT, task); }
void STQZTITL_drawTitle0Alt(SlideTask* slide) { drawSlide(TITLE0_ALT, slide); }

SlideTask* STQZTITL_startTitle0Task(int32_t skip) { return startSlide(STQZTITL_tickTitle0, STQZTITL_showTitle0, skip); }
void STQZTITL_tickTitle0(Task* task, Task**) { tickSlide(TITLE0, task); }
void STQZTITL_drawTitle0(SlideTask* slide) { drawSlide(TITLE0, slide); }

SlideTask* STQZTITL_startTitle1AltTask(int32_t skip) {
    return startSlide(STQZTITL_tickTitle1Alt, STQZTITL_showTitle1, skip);
}
void STQZTITL_tickTitle1Alt(Task* task, Task**) { tickSlide(TITLE1_ALT, task); }
void STQZTITL_drawTitle1Alt(SlideTask* slide) { drawSlide(TITLE1_ALT, slide); }

SlideTask* STQZTITL_startTitle1Task(int32_t skip) { return startSlide(STQZTITL_tickTitle1, STQZTITL_showTitle1, skip); }
void STQZTITL_tickTitle1(Task* task, Task**) { tickSlide(TITLE1, task); }
void STQZTITL_drawTitle1(SlideTask* slide) { drawSlide(TITLE1, slide); }
