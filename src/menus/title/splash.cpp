// The splash of title mode 0x0E0D: one picture for the language that fades
// in, holds for five minutes or until Start, fades out and leads to movie 0.
#include "menus/title.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "menus/front_end.h"
#include "pc/tim_loader.h"

namespace {

// HOLD_TICKS goes into a timer that is cast to int16_t, so it must stay under 32767 with room for
// one more frame time.
enum { SPLASH_LAYER = 256, PRIM_BUFFERS = 40960, OT_SHIFT = 2, DARK = 15, HOLD_TICKS = 18000 };

// Languages 3 and 6 share frame 2; 0, 1, 2 and unknown values get frame 0.
int32_t frameOfLanguage() {
    switch (LANGUAGE) {
        case 3:
        case 6: return 2;
        case 4: return 3;
        case 5: return 1;
        default: return 0;
    }
}

void runSplash(SplashTask* splash) {
    Task* task = &splash->task;
    switch (task->substate) {
        case 0:
            // A fade step costs two ticks and at most one is taken per update, with unspent ticks
            // left in the timer. The 15 steps from DARK to 0 use 30 ticks.
            if (splash->timer > 1) {
                splash->timer = (int16_t)(splash->timer - 2);
                splash->fade--;
            }
            if (splash->fade <= 0) {
                task->setSubstate(task, 1);
                splash->timer = 0;
            }
            return;
        // Start is not read during these 120 ticks, so the picture stays up at least that long.
        case 1:
            if (splash->timer > 119) {
                task->nextSubstate(task);
                splash->timer = 0;
            }
            return;
        case 2:
            // Filling the timer makes the check below pass in this same update, so Start and the
            // timeout share one way out.
            if (frontPressed(FRONT_START)) splash->timer = HOLD_TICKS;
            if (splash->timer > HOLD_TICKS - 1) {
                task->nextSubstate(task);
                splash->timer = 0;
            }
            return;
        case 3:
            if (splash->timer > 1) {
                splash->timer = (int16_t)(splash->timer - 2);
                splash->fade++;
            }
            if (splash->fade > DARK - 1) {
                task->nextSubstate(task);
                splash->timer = 0;
            }
            return;
        case 4:
            if (splash->timer > 59) {
                task->nextSubstate(task);
                splash->timer = 0;
            }
            return;
        case 5:
            // Low byte 1 makes tickScreen start movie 1 - 1 = 0.
            GAME.funcs.requestMode(0x0E01, 0);
            task->setState(task, TASK_DESTROY);
            return;
    }
}

}  // namespace

Task* STQZTITL_startSplashLoaderTask() {
    return createTask(STQZTITL_tickSplashLoader, (int32_t)sizeof(Task), (int32_t)sizeof(Task*));
}

void STQZTITL_tickSplashLoader(Task* task, Task** children) {
    if (task->state != TASK_FIRST) return;
    GFX.funcs.reset();
    GFX.funcs.allocPrimBuffers(PRIM_BUFFERS);
    GFX.funcs.setDisplayMode(320, 240, 0, 0);
    TimLoader loader;
    initTimLoader(&loader);
    // drawSplash builds its drawer with the same 640, 0, so the picture is found only if both
    // agree.
    loader.setImagePos(640, 0);
    // Entry 1 of the file holds the images and entry 0, used by drawSplash, the sprites. If the
    // entry is missing the load is skipped and the splash still runs through to its mode request.
    if (const uint8_t* archive = FILE_CACHE.getEntry((uint32_t)TITLE_SPLASH_FILE << 16 | 1)) loader.loadArchive(archive);
    RECT area = {0, 0, 320, 240};
    if (Layer* layer = GFX.funcs.createLayer(&area, OT_SHIFT, SPLASH_LAYER)) layer->setBgColor(layer, 31, 31, 31);
    children[0] = (Task*)STQZTITL_startSplashTask();
    task->nextState(task);
}

SplashTask* STQZTITL_startSplashTask() {
    return (SplashTask*)createTask(STQZTITL_tickSplash, (int32_t)sizeof(SplashTask), 0);
}

void STQZTITL_tickSplash(Task* task, Task**) {
    SplashTask* splash = (SplashTask*)task;
    switch (task->state) {
        case TASK_FIRST:
            task->nextState(task);
            splash->fade = DARK;
            splash->timer = 0;
            SOUND.stopAll();
            return;
        case TASK_RUNNING:
            runSplash(splash);
            // Added after runSplash, so a phase that has just zeroed the timer begins with this
            // update's ticks.
            splash->timer = (int16_t)(splash->timer + GFX.funcs.getFrameTime());
            STQZTITL_drawSplash(splash);
            return;
        default: return;
    }
}

void STQZTITL_drawSplash(SplashTask* splash) {
    SpriteDrawer* d = titleDrawer(640, 0);
    d->setLayerId(SPLASH_LAYER, 1);
    // The fade is a choice of palette row: 15 at both dark ends, 0 for the full picture.
    d->setClutRow(splash->fade);
    titleDraw(d, (uint32_t)TITLE_SPLASH_FILE << 16 | 0, frameOfLanguage(), 0, 0);
}
