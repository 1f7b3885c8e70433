/*
 * Checks the order in which start-up and the main loop call into the engine's subsystems. The
 * fixture swaps function pointers in the engine's global tables for wrappers that push a line into
 * the kit's record; most then call the saved original, while the sound hooks and some graphics
 * hooks only record. Because the kit writes its own library calls into the same record, one list
 * shows how both interleave. A test starts a fresh record, runs pcGameMainInit or pcGameMainFrame,
 * and compares the recorded lines with the expected ones. TearDown has to put the pointers back,
 * since the tables are shared by the whole process.
 */
#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/memcard.h"
#include "engine/mode.h"
#include "engine/pad.h"
#include "engine/random.h"
#include "engine/sound.h"
#include "engine/system.h"
#include "engine/task.h"
#include "engine/file.h"
#include "engine/gfx.h"
#include "fixtures/death_style.h"
#include "fixtures/sound/sound_fixtures.h"
#include "kit_record.h"
#include "synthetic_random.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// One stream for the kit's own records and the calls watched here, so that
// their order shows.
std::vector<std::string> calls;

// The text is passed as an argument and not as the format, so a percent sign in it is recorded as
// it stands.
void push(const std::string& call) { kitRecord("%s", call.c_str()); }

// Copies the lines out, so the result stays usable after the next kitRecordStart.
std::vector<std::string> recorded() {
    std::vector<std::string> lines;
    for (int i = 0; i < kitRecordCount(); i++) lines.push_back(kitRecordLine(i));
    return lines;
}

// Expected and recorded lines both go through here, so they agree whatever form the platform gives
// %p, null included.
std::string withPtr(const char* prefix, const void* p) {
    char buf[128];
    snprintf(buf, sizeof buf, "%s %p", prefix, p);
    return buf;
}

// The engine's own records are watched through their operation slots.
Heap realHeap;
// The saved originals live at namespace scope because the wrappers have to be lambdas without
// captures to convert to plain function pointers, and so cannot carry the originals along.
Random realRandom;
void (*realFileCacheUpdate)();
uint8_t* (*realFileEntry)(uint32_t key);
void (*realFileFree)(int32_t file);
void (*realFileRequest)(int32_t file);
TaskFuncs realTasks;
GameFuncs realGame;
void (*realMemCardInit)();
GfxFuncs realGfx;
PadState realPad;
void (*realSoundInit)();
void (*realSoundUpdateLoading)();

class GameMain : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each original is saved before its slot is replaced. Saved afterwards, the copy would
        // hold the wrapper, which would then call itself without end.
        realHeap = HEAP;
        realRandom = RANDOM;
        realTasks = TASK_REGISTRY.funcs;
        realFileCacheUpdate = FILE_CACHE.update;
        FILE_CACHE.update = [] {
            push("FILE_CACHE.update");
            realFileCacheUpdate();
        };
        realFileEntry = FILE_CACHE.getEntry;
        FILE_CACHE.getEntry = [](uint32_t key) {
            char buf[48];
            snprintf(buf, sizeof buf, "FILE_CACHE.getEntry 0x%x", (unsigned)key);
            push(buf);
            return realFileEntry(key);
        };
        realFileFree = FILE_CACHE.free;
        FILE_CACHE.free = [](int32_t file) {
            push("FILE_CACHE.free " + std::to_string(file));
            realFileFree(file);
        };
        realFileRequest = FILE_CACHE.request;
        FILE_CACHE.request = [](int32_t file) {
            push("FILE_CACHE.request " + std::to_string(file));
            realFileRequest(file);
        };
        realSoundInit = SOUND.init;
        realSoundUpdateLoading = SOUND.updateLoading;
        // No disc here: the bank loads are watched, not run.
        SOUND.init = [] { push("SOUND.init"); };
        SOUND.updateLoading = [] { push("SOUND.updateLoading"); };
        realGame = GAME.funcs;
        realGfx = GFX.funcs;
        // Of the graphics hooks only setDisplayMode goes on to the real function, which is why its
        // SetDefDispEnv and PutDispEnv calls appear in the start-up list.
        GFX.funcs.reset = [] { push("GFX.reset"); };
        GFX.funcs.startVSync = [] { push("GFX.startVSync"); };
        GFX.funcs.freePrimBuffers = [] { push("GFX.freePrimBuffers"); };
        GFX.funcs.setDisplayMode = [](int32_t w, int32_t h, int32_t hires, int32_t interlace) {
            push("GFX.setDisplayMode " + std::to_string(w) + "," + std::to_string(h) + "," + std::to_string(hires) +
                 "," + std::to_string(interlace));
            realGfx.setDisplayMode(w, h, hires, interlace);
        };
        GFX.funcs.drawFrame = [](const void* root) { push(withPtr("GFX.drawFrame", root)); };
        GAME.funcs.newGame = [] {
            push("GAME.newGame");
            realGame.newGame();
        };
        GAME.funcs.commitMode = [] {
            push("GAME.commitMode");
            realGame.commitMode();
        };
        realMemCardInit = MEMCARD_FUNCS.init;
        MEMCARD_FUNCS.init = [] {
            push("MEMCARD_FUNCS.init");
            realMemCardInit();
        };
        HEAP.init = [] {
            push("HEAP.init");
            realHeap.init();
        };
        HEAP.freeByTag = [](int32_t tag) {
            push("HEAP.freeByTag " + std::to_string(tag));
            realHeap.freeByTag(tag);
        };
        RANDOM.seed = [](int32_t v) {
            push("RANDOM.seed " + std::to_string(v));
            realRandom.seed(v);
        };
        RANDOM.next = [] {
            push("RANDOM.next");
            return realRandom.next();
        };
        TASK_REGISTRY.funcs.clear = [] {
            push("TASK_REGISTRY.clear");
            realTasks.clear();
        };
        TASK_REGISTRY.funcs.run = [](Task* t) {
            push(withPtr("TASK_REGISTRY.run", t));
            return realTasks.run(t);
        };
        realPad = PAD;
        PAD.init = [](int32_t multitap, int32_t rate) {
            push("PAD.init " + std::to_string(multitap) + "," + std::to_string(rate));
            realPad.init(multitap, rate);
        };
        PAD.update = [] {
            push("PAD.update");
            realPad.update();
        };
        // The first mode asks for its bank, which no earlier test may hold.
        fxSoundBanksEmpty();
        // Called before the record starts, so the random draw and file calls a new game makes do
        // not show up in a test's list.
        realGame.newGame();  // frames start from a new game, as after start-up
        kitRecordStart();
        // A null root is what makes the next frame start a mode.
        ROOT_TASK = nullptr;
    }
    void TearDown() override {
        kitRecordStop();
        GFX.funcs = realGfx;
        FILE_CACHE.update = realFileCacheUpdate;
        SOUND.init = realSoundInit;
        SOUND.updateLoading = realSoundUpdateLoading;
        FILE_CACHE.getEntry = realFileEntry;
        FILE_CACHE.free = realFileFree;
        FILE_CACHE.request = realFileRequest;
        HEAP.init = realHeap.init;
        MEMCARD_FUNCS.init = realMemCardInit;
        HEAP.freeByTag = realHeap.freeByTag;
        RANDOM.seed = realRandom.seed;
        RANDOM.next = realRandom.next;
        TASK_REGISTRY.funcs = realTasks;
        GAME.funcs = realGame;
        // Only the two hooked pointers go back. Assigning the whole saved PadState would also
        // overwrite the pad's data with the copy made in SetUp.
        PAD.init = realPad.init;
        PAD.update = realPad.update;
        // The clean-up comes after the hooks are removed, so it runs the real functions directly.
        // It drops the tasks and mode memory a started mode left, and the null root keeps the next
        // test from running a task that is gone.
        TASK_REGISTRY.funcs.clear();
        HEAP.freeByTag(HEAP_TAG_MODE);
        ROOT_TASK = nullptr;
        pcHeapResetReports();  // a mode change may have freed a block behind its owner
    }
};

// The sound device starts once a process, and another test may have started
// it in this one: the start-up is watched in a fresh process (the test program
// run again for this test alone), which says what it saw when it differs.
TEST_F(GameMain, StartUpFollowsTheConsoleOrder) {
    // The list must match exactly, in order and length. The file calls at its end belong together:
    // a key carries the file number in its upper half, so 0x2870000 is entry 0 of file 0x287,
    // which is 647, the file freed on the next line.
    const std::vector<std::string> want = {
        "SetVideoMode(0)",  // 60 Hz: NTSC
        "ResetCallback",
        "VSync(0)",
        "SetDispMask(0)",
        "ResetGraph(0)",
        "GFX.reset",
        "GFX.startVSync",
        "ClearImage(0,0,640,511,0,0,0)",
        "DrawSync(0)",
        "GsInitGraph(320,240,1,1,0)",
        "GsInit3D",
        "SsInit",
        "SpuInit",
        "VSyncCallback(set)",  // the sound ticks
        "GFX.setDisplayMode 320,640,1,0",
        "SetDefDispEnv(0,0,320,640)",
        "SetDefDispEnv(0,0,320,640)",
        "PutDispEnv(0,0,320,640,0)",
        "PutDispEnv(0,0,320,640,0)",  // the first of the two, shown again by the game
        "VSync(0)",
        "VSync(0)",
        "LoadImage(0,0,320,480)",  // the black boot image
        "DrawSync(0)",
        "VSync(0)",
        "SetDispMask(1)",
        "SetGraphDebug(0)",
        "VSync(3)",
        "HEAP.init",
        "SOUND.init",
        "RANDOM.seed 0",
        "MEMCARD_FUNCS.init",
        "PAD.init 0,18",
        "GAME.newGame",
        "RANDOM.next",  // the new game's battle-step draw
        "FILE_CACHE.getEntry 0x2870000",
        "FILE_CACHE.free 647",
        "FILE_CACHE.request 646",
    };
    qzktest::ThreadsafeDeaths deaths;
    // The parent sees only the exit code, so the comparison is made in the child and turned into 0
    // or 1, with the recorded calls printed to stderr for a failure report. _exit skips the normal
    // process clean-up, and with it the flushing of streams, hence the fflush before it. Start-up
    // must also leave ROOT_TASK null, because the first mode is created by the first frame.
    EXPECT_EXIT(
        {
            pcGameMainInit();
            calls = recorded();
            for (const std::string& c : calls) fprintf(stderr, "%s\n", c.c_str());
            fflush(stderr);
            _exit(calls == want && ROOT_TASK == nullptr ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// What a frame does after the task tree has run, with or without a root. The single RANDOM.next is
// the draw each frame makes even when no task asks for one.
std::vector<std::string> frameTail(Task* root) {
    return {withPtr("GFX.drawFrame", root), "PAD.update", "RANDOM.next", "FILE_CACHE.update", "SOUND.updateLoading"};
}

TEST_F(GameMain, FirstFrameStartsAModeThenRunsAndDrawsIt) {
    pcGameMainFrame();
    // Fatal on failure, because the expected list needs the new root's address and the checks
    // below read through it.
    ASSERT_NE(ROOT_TASK, nullptr);
    // The language selection's first run clears video memory and asks for
    // its sheet inside the tree's run.
    std::vector<std::string> want = {"GFX.freePrimBuffers", "GFX.reset", "TASK_REGISTRY.clear", "HEAP.freeByTag 2",
                                     "GAME.commitMode",     withPtr("TASK_REGISTRY.run", ROOT_TASK),
                                     "ClearImage2(0,0,1024,512,0,0,0)", "FILE_CACHE.request 734"};
    for (const std::string& s : frameTail(ROOT_TASK)) want.push_back(s);
    calls = recorded();
    EXPECT_EQ(calls, want);
    EXPECT_EQ(ROOT_TASK->update, pcUpdateModeTask);

    // A new record drops the first frame's lines. With a root in place the second frame skips the
    // whole mode start, from freePrimBuffers to commitMode, and goes straight to running the same
    // task.
    kitRecordStart();
    Task* root = ROOT_TASK;
    pcGameMainFrame();
    want = {withPtr("TASK_REGISTRY.run", root)};
    for (const std::string& s : frameTail(root)) want.push_back(s);
    calls = recorded();
    EXPECT_EQ(calls, want);
    EXPECT_EQ(ROOT_TASK, root);
}

// Counts runs of the task left outside the mode's tree. It is a global because the task's callback
// cannot capture.
int leftBehindRuns = 0;

// Searches the heap's block list for the address and never reads through the pointer, so it can be
// asked about memory that has already been freed.
bool live(void* data) {
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b))
        if (pcHeapBlockData(b) == data) return true;
    return false;
}

TEST_F(GameMain, AModeThatEndsItselfDrawsOnceWithoutRootThenTheNextStarts) {
    pcGameMainFrame();
    Task* oldRoot = ROOT_TASK;
    // Two blocks that differ only in their tag: the change of mode must free the first and keep
    // the second.
    void* modeMemory = HEAP.alloc(64, HEAP_TAG_MODE);
    void* fileMemory = HEAP.alloc(64, HEAP_TAG_FILE_CACHE);
    // This task is registered but not reached from the root's run. It shows that the registry is
    // cleared at the next mode start and that the task is dropped without its callback ever
    // running.
    Task* leftBehind = createTaskWithId([](Task*, Task**) { leftBehindRuns++; }, sizeof(Task), 0, 77);
    oldRoot->setState(oldRoot, TASK_DESTROY);  // as the mode task does on a pending mode

    kitRecordStart();
    pcGameMainFrame();  // frame N: the mode task goes; the frame is drawn without a root
    EXPECT_EQ(ROOT_TASK, nullptr);
    // No mode start appears here, since the root was still set when the frame began. The run
    // removes it, and the rest of the frame goes on with a null root.
    std::vector<std::string> want = {withPtr("TASK_REGISTRY.run", oldRoot)};
    for (const std::string& s : frameTail(nullptr)) want.push_back(s);
    calls = recorded();
    EXPECT_EQ(calls, want);
    // The old mode's memory and stray tasks outlive the frame in which its root goes; they are
    // released only when the next mode starts.
    EXPECT_TRUE(live(modeMemory));
    EXPECT_EQ(TASK_REGISTRY.funcs.find(77, -1, -1), leftBehind);

    kitRecordStart();
    pcGameMainFrame();  // frame N + 1: the old mode's memory goes, the next mode starts
    ASSERT_NE(ROOT_TASK, nullptr);
    calls = recorded();
    // The same opening as in the first-frame test, where commitMode is the fifth call, after the
    // buffers, the tasks and the mode's memory have been released.
    EXPECT_EQ(calls[0], "GFX.freePrimBuffers");
    EXPECT_EQ(calls[4], "GAME.commitMode");
    EXPECT_EQ(ROOT_TASK->update, pcUpdateModeTask);
    EXPECT_FALSE(live(modeMemory));
    EXPECT_TRUE(live(fileMemory));
    EXPECT_EQ(TASK_REGISTRY.funcs.find(77, -1, -1), nullptr);
    EXPECT_EQ(leftBehindRuns, 0);
    // TearDown frees only blocks with the mode tag, so this one has to be freed here.
    HEAP.free(fileMemory);
}

TEST_F(GameMain, EveryFrameAdvancesTheRandomSequence) {
    std::vector<uint16_t> table = syntheticTable();
    // With a known table installed, a drawn value tells how many draws came before it.
    ASSERT_EQ(pcRandomInstallTable(table.data(), 4096), 0);
    std::vector<int32_t> drawn;
    // Each pass starts over through pcGameMainInit, which seeds with 0, so the two counts are
    // measured from the same point.
    for (int frames : {3, 4}) {
        pcGameMainInit();
        for (int i = 0; i < frames; i++) pcGameMainFrame();
        drawn.push_back(RANDOM.next());
        // For 3 frames, the new game takes table[1], the frames take table[2] to table[4], and the
        // draw made here gets table[5]. With 4 frames it gets table[6].
        EXPECT_EQ(drawn.back(), table[frames + 2]);  // the new game draws once too
    }
    EXPECT_NE(drawn[0], drawn[1]);
}

}  // namespace
