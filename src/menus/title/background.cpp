// The title's background: three still pictures, and eight looping sprite
// animations that start once the menu shows, two of them at places drawn
// at random once a visit.
#include "menus/title.h"

#include "engine/random.h"
#include "engine/sprite.h"

namespace {

// Runs the background as one task that at first draws only the pictures and, once its animate
// callback is called, also steps and draws the sprites. TASK_LEAVING is therefore the lasting
// animated state here, not an exit. Each animation's index and timer live in the task, while
// frames and durations come from constant tables.
enum { ANIMS = 8, SPRITE_TEXTURE_X = 960, PICTURE_CLUT_Y = 499 };

uint32_t backgroundSheet(int32_t entry) { return (uint32_t)TITLE_BACKGROUND_FILE << 16 | (uint32_t)entry; }

void startAnims(TitleBackgroundTask* bg) {
    for (int32_t i = 0; i < ANIMS; i++) {
        bg->anims[i].index = 0;
        bg->anims[i].timer = STQZTITL_backgroundAnims[i][0].duration;
    }
    bg->anims[6].timer = (int16_t)(bg->anims[6].timer + RANDOM.next() % 300);
    bg->anims[7].timer = (int16_t)(bg->anims[7].timer + RANDOM.next() % 240);
    bg->pos6 = STQZTITL_background6Positions[RANDOM.next() % 3];
    bg->pos7 = STQZTITL_background7Positions[RANDOM.next() % 5];
}

}  // namespace

// Only the outer call, at depth 0, counts the timer down; the recursion then moves on until a
// frame has time left. A timer of 1 drops to 0, a next duration of 3 makes it 3, and that frame is
// returned now and on the two calls after. A table without positive durations would recurse
// without end.
int32_t STQZTITL_stepLoopingAnimation(AnimState* anim, const AnimFrame* frames, int32_t depth) {
    if (depth == 0) anim->timer--;
    if (anim->timer > 0) return frames[anim->index].frame;
    anim->index++;
    anim->timer = (int16_t)(anim->timer + frames[anim->index].duration);
    if (frames[anim->index].frame == TITLE_ANIM_END) {
        // The end entry's own duration is already in the timer by now, so it lengthens the first
        // frame of the next round.
        anim->index = 0;
        anim->timer = (int16_t)(anim->timer + frames[0].duration);
    }
    return STQZTITL_stepLoopingAnimation(anim, frames, depth + 1);
}

TitleBackgroundTask* STQZTITL_startBackgroundTask(int32_t skip) {
    TitleBackgroundTask* bg =
        (TitleBackgroundTask*)createTask(STQZTITL_tickBackground, (int32_t)sizeof(TitleBackgroundTask), 0);
    if (!bg) return nullptr;
    bg->skip = skip;
    bg->layerId = TITLE_LAYER;
    bg->depth = TITLE_DEPTH;
    bg->animate = STQZTITL_animateBackground;
    return bg;
}

void STQZTITL_tickBackground(Task* task, Task**) {
    TitleBackgroundTask* bg = (TitleBackgroundTask*)task;
    switch (task->state) {
        case TASK_FIRST: task->nextState(task); return;
        case TASK_RUNNING: STQZTITL_drawBackground(bg); return;
        case TASK_LEAVING:
            if (task->substate == 0) {
                startAnims(bg);
                task->setSubstate(task, 1);
            }
            STQZTITL_drawBackgroundSprites(bg);
            STQZTITL_drawBackground(bg);
            return;
        default: return;
    }
}

void STQZTITL_animateBackground(TitleBackgroundTask* bg) {
    // A second call finds TASK_LEAVING and does nothing, so the places and timers already drawn
    // are kept.
    if (bg->task.state == TASK_RUNNING) bg->task.setState(&bg->task, TASK_LEAVING);
}

void STQZTITL_drawBackground(TitleBackgroundTask*) {
    for (int32_t i = 0; i < 3; i++) {
        SpriteDrawer* d = titleDrawer(768 + 64 * i, 0);
        d->setAltClut(0, PICTURE_CLUT_Y);
        titleDraw(d, backgroundSheet(i), 0, 0, 0);
    }
}

void STQZTITL_drawBackgroundSprites(TitleBackgroundTask* bg) {
    int32_t frames[ANIMS];
    // Every animation is stepped before the blank ones are passed over, so blank frames use up
    // their time too.
    for (int32_t i = 0; i < ANIMS; i++)
        frames[i] = STQZTITL_stepLoopingAnimation(&bg->anims[i], STQZTITL_backgroundAnims[i], 0);
    for (int32_t i = 0; i < ANIMS; i++) {
        if (frames[i] == TITLE_ANIM_BLANK) continue;
        int32_t x = i == 6 ? bg->pos6.x : i == 7 ? bg->pos7.x : 0;
        int32_t y = i == 6 ? bg->pos6.y : i == 7 ? bg->pos7.y : 0;
        titleDraw(titleDrawer(SPRITE_TEXTURE_X, 0), backgroundSheet(i < 4 ? 3 : 8), frames[i], x, y);
    }
}
