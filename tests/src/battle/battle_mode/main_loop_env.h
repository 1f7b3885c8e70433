// The normal battle in the program's own main loop: a fresh loop with the
// default key bindings, keys pressed on the keyboard for one frame each, the
// message pages that come first confirmed, and the root task ended after
// each test.
#pragma once

#include <SDL.h>

#include "engine/file.h"
#include "engine/heap.h"
#include "engine/system.h"
#include "engine/task.h"
#include "fixtures/sdl_keys.h"
#include "fixtures/virtual_time.h"
#include "libpad.h"
#include "src/battle/message_reader.h"
#include "src/battle/normal_battle/normal_battle_env.h"

namespace qzktest {

class BattleMainLoop : public NormalBattleEnv {
  protected:
    VirtualTime pace;
    void TearDown() override {
        if (ROOT_TASK) TASK_REGISTRY.funcs.kill(ROOT_TASK);
        ROOT_TASK = nullptr;
        NormalBattleEnv::TearDown();
        pace.end();
    }
    void startMainLoop() {
        pace.begin();
        ROOT_TASK = nullptr;
        TASK_REGISTRY.funcs.clear();
        FILE_CACHE.freeAll();
        HEAP.freeByTag(HEAP_TAG_MODE);
        pcGameMainInit();
        g_cfg_keyboardMapping = PSYX_DEFAULT_KEYBOARD_MAPPING;
        LANGUAGE = 0;
    }
    // A key held for one frame, then released for one (default bindings:
    // V circle, right shift R1, the arrows the pad's).
    void press(SDL_Scancode sc) {
        key(sc, true);
        pcGameMainFrame();
        key(sc, false);
        pcGameMainFrame();
    }
    // Runs frames until `done` (at most `frames`), pressing the confirm key
    // whenever a battle message box waits for it: the enemy may act first,
    // and its technique is narrated.
    template <typename Done>
    bool confirmUntil(Done done, int frames) {
        for (int i = 0; i < frames && !done(); i++) {
            if (pageWaits())
                press(SDL_SCANCODE_V);
            else
                pcGameMainFrame();
        }
        return done();
    }
    // Some battle message box of the task tree waits for confirm.
    static bool pageWaits() {
        std::vector<BattleMessageBox*> boxes;
        findMessageBoxes(ROOT_TASK, &boxes);
        for (const BattleMessageBox* b : boxes)
            if (b->task.substate == MESSAGE_WAIT_CONFIRM) return true;
        return false;
    }
};

}  // namespace qzktest
