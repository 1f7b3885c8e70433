#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/mode.h"
#include "engine/random.h"
#include "engine/system.h"
#include "engine/sound.h"
#include "engine/task.h"
#include "kit_record.h"
#include "stand_ins/gfx_stand_in.h"
#include "engine/file.h"
#include "stand_ins/stand_in_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> calls;

void note(const char* call, void*) { calls.push_back(call); }

std::string withPtr(const char* prefix, const void* p) {
    char buf[128];
    snprintf(buf, sizeof buf, "%s %p", prefix, p);
    return buf;
}

// The engine's own records are watched through their operation slots.
Heap realHeap;
Random realRandom;
void (*realFileCacheUpdate)();
TaskFuncs realTasks;
GameFuncs realGame;
SoundState* sound = &SOUND;
void (*realSoundInit)();
void (*realSoundUpdateLoading)();

class GameMain : public ::testing::Test {
  protected:
    void SetUp() override {
        realHeap = HEAP;
        realRandom = RANDOM;
        realTasks = TASK_REGISTRY.funcs;
        realFileCacheUpdate = FILE_CACHE.update;
        FILE_CACHE.update = [] {
            calls.push_back("FILE_CACHE.update");
            realFileCacheUpdate();
        };
        realSoundInit = sound->init;
        realSoundUpdateLoading = sound->updateLoading;
        // No disc here: the bank loads are watched, not run.
        sound->init = [] { calls.push_back("SOUND.init"); };
        sound->updateLoading = [] { calls.push_back("SOUND.updateLoading"); };
        realGame = GAME.funcs;
        GAME.funcs.newGame = [] {
            calls.push_back("GAME.newGame");
            realGame.newGame();
        };
        GAME.funcs.commitMode = [] {
            calls.push_back("GAME.commitMode");
            realGame.commitMode();
        };
        HEAP.init = [] {
            calls.push_back("HEAP.init");
            realHeap.init();
        };
        HEAP.freeByTag = [](int32_t tag) {
            calls.push_back("HEAP.freeByTag " + std::to_string(tag));
            realHeap.freeByTag(tag);
        };
        RANDOM.seed = [](int32_t v) {
            calls.push_back("RANDOM.seed " + std::to_string(v));
            realRandom.seed(v);
        };
        RANDOM.next = [] {
            calls.push_back("RANDOM.next");
            return realRandom.next();
        };
        TASK_REGISTRY.funcs.clear = [] {
            calls.push_back("TASK_REGISTRY.clear");
            realTasks.clear();
        };
        TASK_REGISTRY.funcs.run = [](Task* t) {
            calls.push_back(withPtr("TASK_REGISTRY.run", t));
            return realTasks.run(t);
        };
        realGame.newGame();  // frames start from a new game, as after start-up
        calls.clear();
        standInRecord(note, nullptr);
        ROOT_TASK = nullptr;
    }
    void TearDown() override {
        standInRecord(nullptr, nullptr);
        FILE_CACHE.update = realFileCacheUpdate;
        sound->init = realSoundInit;
        sound->updateLoading = realSoundUpdateLoading;
        HEAP.init = realHeap.init;
        HEAP.freeByTag = realHeap.freeByTag;
        RANDOM.seed = realRandom.seed;
        RANDOM.next = realRandom.next;
        TASK_REGISTRY.funcs = realTasks;
        GAME.funcs = realGame;
        TASK_REGISTRY.funcs.clear();
        HEAP.freeByTag(HEAP_TAG_MODE);
        ROOT_TASK = nullptr;
    }
};

TEST_F(GameMain, StartUpFollowsTheConsoleOrder) {
    kitRecordStart();
    pcGameMainInit();
    // The sound library is the host's own: its start shows in the kit's record.
    std::vector<std::string> kit;
    for (int i = 0; kitRecordLine(i); i++) kit.push_back(kitRecordLine(i));
    kitRecordStop();
    auto ss = std::find(kit.begin(), kit.end(), "SsInit");
    ASSERT_NE(ss, kit.end());
    EXPECT_NE(std::find(ss, kit.end(), "SpuInit"), kit.end());
    EXPECT_NE(std::find(ss, kit.end(), "VSyncCallback(set)"), kit.end());
    const std::vector<std::string> want = {
        "SetVideoMode 0",  // 60 Hz: NTSC
        "ResetCallback",
        "VSync 0",
        "SetDispMask 0",
        "ResetGraph 0",
        "GFX.reset",
        "GFX.startVSync",
        "ClearImage 0,0,640,511 0,0,0",
        "DrawSync 0",
        "GsInitGraph 320,240,1,1,0",
        "GsInit3D",
        "InitGeom",
        "GFX.setDisplayMode 320,640,1,0",
        withPtr("PutDispEnv", standInGfxFirstDispEnv()),
        "VSync 0",
        withPtr("GsGetTimInfo", STAGE_VRAM + 8),
        "VSync 0",
        "LoadImage 0,0,320,480",
        "DrawSync 0",
        "VSync 0",
        "SetDispMask 1",
        "SetGraphDebug 0",
        "VSync 3",
        "HEAP.init",
        "SOUND.init",
        "RANDOM.seed 0",
        "MEMCARD_FUNCS.init",
        "PAD.init 0,18",
        "GAME.newGame",
        "RANDOM.next",  // the new game's battle-step draw
        "FONT.load",
    };
    EXPECT_EQ(calls, want);
    EXPECT_EQ(ROOT_TASK, nullptr);
}

std::vector<std::string> frameTail(Task* root) {
    return {withPtr("GFX.drawFrame", root), "PAD.update", "RANDOM.next", "FILE_CACHE.update", "SOUND.updateLoading"};
}

TEST_F(GameMain, FirstFrameStartsAModeThenRunsAndDrawsIt) {
    pcGameMainFrame();
    ASSERT_NE(ROOT_TASK, nullptr);
    std::vector<std::string> want = {"GFX.freePrimBuffers", "GFX.reset", "TASK_REGISTRY.clear", "HEAP.freeByTag 2",
                                     "GAME.commitMode",     withPtr("TASK_REGISTRY.run", ROOT_TASK)};
    for (const std::string& s : frameTail(ROOT_TASK)) want.push_back(s);
    EXPECT_EQ(calls, want);
    EXPECT_EQ(ROOT_TASK->update, pcUpdateModeTask);

    calls.clear();
    Task* root = ROOT_TASK;
    pcGameMainFrame();
    want = {withPtr("TASK_REGISTRY.run", root)};
    for (const std::string& s : frameTail(root)) want.push_back(s);
    EXPECT_EQ(calls, want);
    EXPECT_EQ(ROOT_TASK, root);
}

int leftBehindRuns = 0;

bool live(void* data) {
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b))
        if (pcHeapBlockData(b) == data) return true;
    return false;
}

TEST_F(GameMain, AModeThatEndsItselfDrawsOnceWithoutRootThenTheNextStarts) {
    pcGameMainFrame();
    Task* oldRoot = ROOT_TASK;
    void* modeMemory = HEAP.alloc(64, HEAP_TAG_MODE);
    void* fileMemory = HEAP.alloc(64, HEAP_TAG_FILE_CACHE);
    Task* leftBehind = createTaskWithId([](Task*, Task**) { leftBehindRuns++; }, sizeof(Task), 0, 77);
    oldRoot->setState(oldRoot, TASK_DESTROY);  // as the mode task does on a pending mode

    calls.clear();
    pcGameMainFrame();  // frame N: the mode task goes; the frame is drawn without a root
    EXPECT_EQ(ROOT_TASK, nullptr);
    std::vector<std::string> want = {withPtr("TASK_REGISTRY.run", oldRoot)};
    for (const std::string& s : frameTail(nullptr)) want.push_back(s);
    EXPECT_EQ(calls, want);
    EXPECT_TRUE(live(modeMemory));
    EXPECT_EQ(TASK_REGISTRY.funcs.find(77, -1, -1), leftBehind);

    calls.clear();
    pcGameMainFrame();  // frame N + 1: the old mode's memory goes, the next mode starts
    ASSERT_NE(ROOT_TASK, nullptr);
    EXPECT_EQ(calls[0], "GFX.freePrimBuffers");
    EXPECT_EQ(calls[4], "GAME.commitMode");
    EXPECT_EQ(ROOT_TASK->update, pcUpdateModeTask);
    EXPECT_FALSE(live(modeMemory));
    EXPECT_TRUE(live(fileMemory));
    EXPECT_EQ(TASK_REGISTRY.funcs.find(77, -1, -1), nullptr);
    EXPECT_EQ(leftBehindRuns, 0);
    HEAP.free(fileMemory);
}

std::vector<uint16_t> syntheticTable() {
    const uint16_t start[] = {3219, 3168, 1151, 3080, 584, 254, 2906, 1309, 3517, 4095, 1005, 860};
    std::vector<uint16_t> t(start, start + 12);
    std::set<uint16_t> used(t.begin(), t.end());
    for (int v = 0; v < 4096; v++)
        if (!used.count((uint16_t)v)) t.push_back((uint16_t)v);
    return t;
}

TEST_F(GameMain, EveryFrameAdvancesTheRandomSequence) {
    std::vector<uint16_t> table = syntheticTable();
    ASSERT_EQ(pcRandomInstallTable(table.data(), 4096), 0);
    std::vector<int32_t> drawn;
    for (int frames : {3, 4}) {
        pcGameMainInit();
        for (int i = 0; i < frames; i++) pcGameMainFrame();
        drawn.push_back(RANDOM.next());
        EXPECT_EQ(drawn.back(), table[frames + 2]);  // the new game draws once too
    }
    EXPECT_NE(drawn[0], drawn[1]);
}

}  // namespace
