// The countdown of stages 795 and 800: three figures that tick once a second
// while the field is idle and start the stage's event when they run out. The
// time lives in the game state, so it survives leaving the stage.
#include "engine/conditions.h"
#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "field/field_events.h"
#include "field/stage_objects.h"

namespace {

enum {
    HUNDREDS = 0,
    TENS = 1,
    ONES = 2,
    TICKS = 3,
    TICKS_PER_SECOND = 60,
    PAUSE_CONDITION = 16451,
    PANEL_FRAME = 1,
    FIGURE_FRAME = 2,
    PANEL_X = 224,
    PANEL_Y = 22,
    FIGURE_Y = 47,
};

constexpr int32_t kTickSound = (int32_t)0x800452C6;
const int16_t kFigureX[3] = {226, 253, 280};

bool fieldIdle() {
    const FieldState& s = FIELDSTG_state;
    return !s.busy && !s.battleStarting && !s.frozen && !s.menuOpen && !s.acting;
}

void drawCountdown(int32_t file) {
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(file, 0));
    if (!layer || !sheet) return;
    Vec2 scroll;
    layer->getScroll(layer, &scroll);
    static SpriteDrawer drawer;
    initSpriteDrawer(&drawer);
    drawer.bind(&drawer);
    SPRITE_DRAWER->setLayer(layer, 0);
    SPRITE_DRAWER->setTexture(320, 256);
    SPRITE_DRAWER->setAltClut(0, 496);
    SPRITE_DRAWER->setFollowScroll(1);
    SPRITE_DRAWER->draw(sheet, PANEL_FRAME, scroll.x + PANEL_X, scroll.y + PANEL_Y);
    for (int i = 0; i < 3; i++)
        SPRITE_DRAWER->draw(sheet, GAME.countdown[i] + FIGURE_FRAME, scroll.x + kFigureX[i], scroll.y + FIGURE_Y);
}

// One frame off the tick byte; a wrapped byte takes a second off the figures.
void tick() {
    uint8_t* c = GAME.countdown;
    c[TICKS] = (uint8_t)(c[TICKS] - GFX.funcs.getFrameTime());
    if (c[TICKS] <= TICKS_PER_SECOND) return;
    c[ONES]--;
    c[TICKS] = (uint8_t)(c[TICKS] + TICKS_PER_SECOND);
    SOUND.playSound(kTickSound);
    if (c[ONES] > 9) {
        c[ONES] = 9;
        c[TENS]--;
    }
    if (c[TENS] > 9) {
        c[TENS] = 9;
        c[HUNDREDS]--;
    }
}

}  // namespace

void stageRunCountdown(Task* task, Task** children, int32_t file, int32_t event) {
    if (task->state == TASK_FIRST) {
        task->setState(task, TASK_RUNNING);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    if (FLAGS_00.checkCondition(PAUSE_CONDITION, 0) || !fieldIdle()) return;
    drawCountdown(file);
    const uint8_t* c = GAME.countdown;
    if (c[HUNDREDS] == 0 && c[TENS] == 0 && c[ONES] == 0) {
        children[0] = FIELDSTG_startEvent(event);
        task->setState(task, TASK_LEAVING);
        return;
    }
    tick();
}
