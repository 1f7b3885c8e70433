// The battle mode's entry, its root task and the battle clock.
#include "battle/battle_mode/battle.h"

#include "battle/normal_battle/setup.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "pc/state_scope.h"
#include "shared/battle_records.h"
#include "battle/battle_mode/action.h"
#include "battle/battle_mode/stage.h"
#include "battle/battle_test/battle_test.h"

// Keeps the battle's shared state and turns real frame time into battle frames according to the
// speed mode. The root task's first update loads one of two overlays by the mode argument and
// starts the matching child; its later updates refresh the frame count through the function
// pointer in FIGHTSTG_battle.
enum { NORMAL_BATTLE_OVERLAY = 520, BATTLE_TEST_OVERLAY = 521 };

PC_SCOPE_DATA(fightstg)
Battle FIGHTSTG_battle = {0,
                          {},
                          {0, 0},
                          FIGHTSTG_countFrames,
                          FIGHTSTG_setSpeed,
                          FIGHTSTG_projectPoint,
                          FIGHTSTG_drawQuad,
                          FIGHTSTG_drawBlendedQuad};
PC_SCOPE_DATA(fightstg) BattleAction FIGHTSTG_action = {0, 0, 0, 0, {}, 0, 0, {}, {}, FIGHTSTG_startAction};
const int32_t FIGHTSTG_techEvents[2] = {EVENT_RESTRICT_END, EVENT_RESTRICT_END + 1};

void FIGHTSTG_countFrames() {
    Battle& b = FIGHTSTG_battle;
    switch (b.speed.mode) {
        // Mode 1 holds the battle still: no frames pass.
        case 1:
            b.frames = 0;
            return;
        case 2:
            // Runs at a quarter of the speed, with the remainder carried over: at a frame time of
            // 2, rest goes 2, 4, 6, so the third call gives one frame and keeps 2.
            b.speed.rest += GFX.funcs.getFrameTime();
            b.frames = 0;
            // More than four, not four: a fresh count passes its first frame on the fifth.
            while (b.speed.rest > 4) {
                b.frames++;
                b.speed.rest -= 4;
            }
            return;
        case 3:
            b.frames = 2 * GFX.funcs.getFrameTime();
            return;
        default:
            b.frames = GFX.funcs.getFrameTime();
    }
}

// Drops the old remainder and recounts at once, so `frames` already follows the new mode before
// the next root update.
void FIGHTSTG_setSpeed(int32_t mode) {
    FIGHTSTG_battle.speed.mode = mode;
    FIGHTSTG_battle.speed.rest = 0;
    FIGHTSTG_countFrames();
}

void FIGHTSTG_updateRoot(Task* task, Task** children) {
    if (task->state == TASK_RUNNING) {
        FIGHTSTG_battle.countFrames();
        return;
    }
    if (task->state != TASK_FIRST) return;
    if (GAME.funcs.getModeArg() != 0) {
        // The overlay is loaded before the child from it is started.
        OVERLAY_LOADER.loadSubOverlay(BATTLE_TEST_OVERLAY);
        BATTLE_SETUP.stage = FIGHTSTG_randomStage();
        children[0] = WFIGHTTS_start();
    } else {
        OVERLAY_LOADER.loadSubOverlay(NORMAL_BATTLE_OVERLAY);
        children[0] = WFIGHTMN_start();
    }
    FIGHTSTG_battle.setSpeed(0);
    task->nextState(task);
}

Task* FIGHTSTG_start() { return createTask(FIGHTSTG_updateRoot, sizeof(Task), sizeof(Task*)); }
