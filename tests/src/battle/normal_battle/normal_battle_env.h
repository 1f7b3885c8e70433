// The normal battle over served files: the loader's images, the menu sheets
// and texts whose entries name themselves, one partner and one enemy; the
// battle task run through its start-up, the pages of its message boxes read.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "battle/normal_battle/setup.h"
#include "engine/file.h"
#include "engine/gfx.h"
#include "engine/heap.h"
#include "engine/task.h"
#include "engine/pad.h"
#include "shared/le_bytes.h"
#include "src/battle/battle_env.h"
#include "src/battle/battle_mode/menu_env.h"
#include "src/battle/message_reader.h"

namespace qzktest {

// A 16-bit TIM of 2 x 1 units.
inline std::vector<uint8_t> tim() {
    std::vector<uint8_t> t;
    leAdd32(&t, 0x10);
    leAdd32(&t, 2);
    leAdd32(&t, 12 + 4);
    for (uint16_t v : {0, 0, 2, 1}) {
        t.push_back((uint8_t)v);
        t.push_back((uint8_t)(v >> 8));
    }
    leAdd32(&t, 0x7FFF7FFF);
    return t;
}

// An archive: its offset table ended by 0, then its members.
inline std::vector<uint8_t> archive(const std::vector<std::vector<uint8_t>>& members) {
    std::vector<uint8_t> a;
    uint32_t at = 4 * (uint32_t)(members.size() + 1);
    for (const auto& m : members) {
        leAdd32(&a, at);
        at += (uint32_t)m.size();
    }
    leAdd32(&a, 0);
    for (const auto& m : members) a.insert(a.end(), m.begin(), m.end());
    return a;
}

// The normal battle's own files beside the battle tables: the loader's
// (file 1110 holds one image, entry 0, and an archive, entry 1; the images
// are archives) and the menus'.
inline void serveNormalBattleFiles(::ServedFiles* served) {
    served->files[1110] = archive({tim(), archive({tim()})});
    for (int32_t f : {1950, 1966, 2017, 2019}) served->files[f] = archive({tim()});
    serveMenuFiles(served);
}

class NormalBattleEnv : public BattleEnv {
  protected:
    void SetUp() override {
        BattleEnv::SetUp();
        serveNormalBattleFiles(served);
        partner(0, 0, 10, 100, 100, {20, 20, 30, 20, 50});
        BATTLE_SETUP.enemies[0] = {60, 10, 80, 12, 16};  // speed 50, like the partner's
    }
    // Runs the normal battle's task until it leaves its start-up, the clock
    // one unit a frame.
    Task* runStartUp() {
        if (started) TASK_REGISTRY.funcs.kill(started);
        Task* t = started = WFIGHTMN_start();
        for (int i = 0; i < 120 && t && t->state == TASK_FIRST; i++) {
            GFX.time++;
            t = TASK_REGISTRY.funcs.run(t);
            messages.watch(t);
            FILE_CACHE.update();
        }
        return t;
    }
    void TearDown() override {
        if (started) TASK_REGISTRY.funcs.kill(started);
        TASK_REGISTRY.funcs.clear();
        GFX.funcs.reset();  // the layers live in the mode's memory
        GFX.funcs.freePrimBuffers();
        HEAP.freeByTag(HEAP_TAG_MODE);
        BattleEnv::TearDown();
    }
    Task* started = nullptr;
    MessageReader messages;
};

}  // namespace qzktest
