// Stage 780: its glow, a sprite that brightens, holds and fades once when a
// script names command 802.
#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "field/stage_objects.h"

STAGE_MODULE(780)

namespace {

enum {
    GLOW_DIM = 12,
    GLOW_BRIGHT = 28,
    GLOW_HOLD = 139,
    GLOW_STORY_PROGRESS = 39,
    GLOW_SHEET_FILE = 453,
    GLOW_DEPTH = 7,
    GLOW_X = 218,
    GLOW_Y = 71,
};

constexpr int32_t kGlowSoundStory = (int32_t)0x80A4203C, kGlowSound = 0xA40004;

StageGlow* glowOf(Task* task) { return reinterpret_cast<StageGlow*>(task); }

}  // namespace

Task* WSTAG780_createCommand802(int32_t id) { return createTaskWithId(WSTAG780_updateGlow, sizeof(StageGlow), 0, id); }

void WSTAG780_updateGlow(Task* task, Task**) {
    StageGlow* g = glowOf(task);
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        g->level = GLOW_DIM;
        SOUND.playSound(GAME.progress == GLOW_STORY_PROGRESS ? kGlowSoundStory : kGlowSound);
        task->setState(task, TASK_RUNNING);
        return;
    }
    const int32_t ticks = GFX.funcs.getFrameTime();
    switch (task->substate) {
        case 0:
            g->level += ticks;
            if (g->level > GLOW_BRIGHT - 1) {
                g->level = GLOW_BRIGHT;
                task->setSubstate(task, 1);
            }
            break;
        case 1:
            task->step += ticks;
            if (task->step > GLOW_HOLD) task->setSubstate(task, 2);
            break;
        default:
            g->level -= ticks;
            if (g->level <= GLOW_DIM) {
                g->level = GLOW_DIM;
                task->setState(task, TASK_DESTROY);
            }
            break;
    }
    if (task->state == TASK_RUNNING) WSTAG780_drawGlow(g);
}

void WSTAG780_drawGlow(StageGlow* glow) {
    const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(GLOW_SHEET_FILE, 0));
    if (!sheet) return;
    static SpriteDrawer drawer;
    initSpriteDrawer(&drawer);
    drawer.bind(&drawer);
    SPRITE_DRAWER->setLayerId(FIELD_LAYER_MAP, GLOW_DEPTH);
    SPRITE_DRAWER->setTexture(320, 256);
    SPRITE_DRAWER->setAltClut(0, 496);
    SPRITE_DRAWER->setFollowScroll(1);
    SPRITE_DRAWER->draw(sheet, glow->level / 4, GLOW_X, GLOW_Y);
}
