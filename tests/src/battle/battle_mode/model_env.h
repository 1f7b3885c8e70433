// The battle's 3D pieces over served files: the synthetic model, motion and
// stage files of make_models.py, the battle layers, and readers of the
// packets a layer's ordering table holds after its callbacks ran.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "battle/battle_mode/model.h"
#include "battle/normal_battle/setup.h"
#include "engine/file.h"
#include "engine/gfx.h"
#include "engine/heap.h"
#include "engine/task.h"
#include "src/battle/battle_env.h"

namespace qzktest {

enum : int32_t {
    MODEL_FILE = 1000,
    MOTION_FILE = 1001,
    ENEMY_MODEL_FILE = 2000,
    ENEMY_MOTION_FILE = 2001,
    STAGE_FILE = 459,
    MODEL_KEY = MODEL_FILE << 16 | 1,
    MOTION_KEY = MOTION_FILE << 16 | 2,
    CUBE_MESH_KEY = MODEL_FILE << 16 | 3,
    ARM_MESH_KEY = MODEL_FILE << 16 | 5,
};

// One packet found in a layer's ordering table.
struct OtPacket {
    int32_t entry;
    uint32_t len;
    uint32_t code;
    std::vector<uint32_t> words;  // the words after the tag
    int16_t x(int i, int stride, int first = 1) const { return (int16_t)(words[first + i * stride] & 0xFFFF); }
    int16_t y(int i, int stride, int first = 1) const { return (int16_t)(words[first + i * stride] >> 16); }
};

// The packets of the layer's current table in drawing order, each with the
// entry it is linked into.
inline std::vector<OtPacket> otPackets(Layer* l) {
    std::vector<OtPacket> out;
    OT_TAG* ot = l->ot[GFX.buffer];
    const P_TAG* p = &ot[l->otLen - 1];
    int32_t entry = l->otLen - 1;
    for (int steps = 0; p->addr != TERMPRIM_ADDR && steps < 200000; steps++) {
        p = (const P_TAG*)p->addr;
        if (p >= ot && p < ot + l->otLen) {
            entry = (int32_t)(p - ot);
            continue;
        }
        OtPacket k;
        k.entry = entry;
        k.len = p->len;
        const uint8_t* body = (const uint8_t*)p + sizeof(P_TAG);
        for (uint32_t i = 0; i < p->len; i++) {
            uint32_t w;
            memcpy(&w, body + 4 * i, 4);
            k.words.push_back(w);
        }
        k.code = k.words.empty() ? 0 : k.words[0] >> 24;
        out.push_back(k);
    }
    return out;
}

class ModelEnv : public BattleEnv {
  protected:
    void SetUp() override {
        BattleEnv::SetUp();
        model = battleFile(QZK_SOURCE_DIR, "model.bin");
        motions = battleFile(QZK_SOURCE_DIR, "motions.bin");
        stages = battleFile(QZK_SOURCE_DIR, "stages459.bin");
        ASSERT_FALSE(model.empty());
        served->files[MODEL_FILE] = served->files[ENEMY_MODEL_FILE] = model;
        served->files[MOTION_FILE] = served->files[ENEMY_MOTION_FILE] = motions;
        served->files[STAGE_FILE] = stages;
        WFIGHTMN_createLayers();
        FIGHTSTG_battle.frames = 1;
        GFX.frameTime = 1;
    }
    void TearDown() override {
        for (Task* t : tasks) TASK_REGISTRY.funcs.kill(t);
        tasks.clear();
        TASK_REGISTRY.funcs.clear();
        GFX.funcs.reset();
        GFX.funcs.freePrimBuffers();
        HEAP.freeByTag(HEAP_TAG_MODE);
        GFX.frameTime = 0;
        BattleEnv::TearDown();
    }
    template <typename T>
    T* keep(T* t) {
        if (t) tasks.push_back((Task*)t);
        return t;
    }
    // One frame of a task tree: the task (and its children) runs.
    Task* run(Task* t) {
        Task* left = TASK_REGISTRY.funcs.run(t);
        if (!left)
            for (Task*& k : tasks)
                if (k == t) k = nullptr;
        std::vector<Task*> alive;
        for (Task* k : tasks)
            if (k) alive.push_back(k);
        tasks = alive;
        return left;
    }
    // Runs a layer's callbacks the way the frame does, after clearing its table.
    std::vector<OtPacket> drawLayer(int32_t id) {
        Layer* l = GFX.funcs.getLayer(id);
        l->clearOt(l);
        if (l->keepView) l->loadView(l);
        if (l->keepLightMatrix) l->loadLightMatrix(l);
        l->runCallbacks(l);
        return otPackets(l);
    }
    std::vector<uint8_t> model, motions, stages;
    std::vector<Task*> tasks;
};

}  // namespace qzktest
