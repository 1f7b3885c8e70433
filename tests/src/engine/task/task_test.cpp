#include "engine/file.h"
#include "engine/heap.h"
#include "engine/task.h"
#include "battle/battle_mode/battle.h"
#include "field/stage_tiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every update and destruction, as "<key1>:u<state>" and "<key1>:gone".
std::vector<std::string> events;

// Logs the state as the update sees it, so "2:u3" shows that a task marked for destruction still
// got a last update.
void recordUpdate(Task* t, Task** children) {
    events.push_back(std::to_string(t->key1) + ":u" + std::to_string(t->state));
}

// Noted once the task and everything below it are gone.
void recordDestroy(Task* t) {
    // The label is copied first because destroyTask frees the record that holds key1.
    std::string label = std::to_string(t->key1);
    destroyTask(t);
    events.push_back(label + ":gone");
}

// The child slots are passed as a size in bytes, hence the multiplication. Creation installs
// destroyTask as the destroy callback, so recordDestroy has to be set afterwards.
Task* makeTask(int32_t label, int32_t slots, int32_t id = 0) {
    Task* t = createTaskWithId(recordUpdate, sizeof(Task), slots * (int32_t)sizeof(Task*), id);
    t->key1 = label;
    t->destroy = recordDestroy;
    return t;
}

class TaskTest : public ::testing::Test {
  protected:
    void SetUp() override { events.clear(); }
    // Tasks left over by a test are forgotten by the registry before their memory goes, so no slot
    // points at a freed block.
    void TearDown() override {
        TASK_REGISTRY.funcs.clear();
        HEAP.freeByTag(HEAP_TAG_MODE);
    }
};

// The byte count is divided by the pointer size and rounded down: with 8-byte pointers, 2 * 8 + 3
// = 19 bytes give 2 slots. Zero and negative sizes give no slots and a null children pointer.
TEST_F(TaskTest, ChildSlotsComeFromBytesOverPointerSize) {
    struct {
        int32_t bytes;
        int32_t slots;
    } cases[] = {{0, 0}, {-8, 0}, {3 * (int32_t)sizeof(Task*), 3}, {2 * (int32_t)sizeof(Task*) + 3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        Task* t = createTask(recordUpdate, sizeof(Task), c.bytes);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->childCount, c.slots);
        EXPECT_EQ(t->children == nullptr, c.slots == 0 && c.bytes < (int32_t)sizeof(Task*));
        for (int32_t i = 0; i < c.slots; i++) EXPECT_EQ(t->children[i], nullptr);
        EXPECT_EQ(t->id, 0);
        EXPECT_EQ(t->update, recordUpdate);
        EXPECT_EQ(t->destroy, destroyTask);
    }
}

TEST_F(TaskTest, RecordIsZeroedAndNeverSmallerThanTheHeader) {
    struct Big {
        Task head;
        int32_t own[40];
    };
    Big* big = (Big*)createTask(recordUpdate, sizeof(Big), 0);
    for (int32_t v : big->own) EXPECT_EQ(v, 0);
    // A too-small size still gets a whole header (AddressSanitizer checks).
    Task* tiny = createTask(recordUpdate, 4, 0);
    // Both writes land beyond the 4 bytes asked for, so they would overrun the block if the size
    // were taken literally.
    tiny->setState(tiny, 1);
    tiny->paused = 3;
    EXPECT_EQ(tiny->state, 1);
}

// The four values form a hierarchy: changing one resets those below it and leaves those above it
// alone. From {1, 2, 3, 4}, nextSubstate gives {1, 3, 0, 0}, while tickCounter, at the lowest
// level, only turns 4 into 5.
TEST_F(TaskTest, StateOperations) {
    struct {
        const char* name;
        void (*apply)(Task*);
        int32_t want[4];
    } cases[] = {
        {"setState", [](Task* t) { t->setState(t, 9); }, {9, 0, 0, 0}},
        {"setSubstate", [](Task* t) { t->setSubstate(t, 9); }, {1, 9, 0, 0}},
        {"setStep", [](Task* t) { t->setStep(t, 9); }, {1, 2, 9, 0}},
        {"setCounter", [](Task* t) { t->setCounter(t, 9); }, {1, 2, 3, 9}},
        {"nextState", [](Task* t) { t->nextState(t); }, {2, 0, 0, 0}},
        {"nextSubstate", [](Task* t) { t->nextSubstate(t); }, {1, 3, 0, 0}},
        {"nextStep", [](Task* t) { t->nextStep(t); }, {1, 2, 4, 0}},
        {"tickCounter", [](Task* t) { t->tickCounter(t); }, {1, 2, 3, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Task* t = createTask(recordUpdate, sizeof(Task), 0);
        t->state = 1;
        t->substate = 2;
        t->step = 3;
        t->counter = 4;
        c.apply(t);
        EXPECT_EQ(t->state, c.want[0]);
        EXPECT_EQ(t->substate, c.want[1]);
        EXPECT_EQ(t->step, c.want[2]);
        EXPECT_EQ(t->counter, c.want[3]);
    }
}

// The walk is depth first: task 4, below task 2, runs before task 3, the next child of the root.
// The empty slot 1 is skipped.
TEST_F(TaskTest, ChildrenRunAfterTheirParentInSlotOrder) {
    Task* root = makeTask(1, 3);
    Task* a = makeTask(2, 1);
    root->children[0] = a;
    root->children[2] = makeTask(3, 0);
    a->children[0] = makeTask(4, 0);
    EXPECT_EQ(TASK_REGISTRY.funcs.run(root), root);
    EXPECT_EQ(events, (std::vector<std::string>{"1:u0", "2:u0", "4:u0", "3:u0"}));
}

// Marking a task with TASK_DESTROY does not skip its update. Its child 4 is put in state 3 as
// well, gets its own last update and is gone before its parent. The parent's slot is then nulled
// and the walk goes on to the survivor within the same run.
TEST_F(TaskTest, StateThreeUpdatesOnceMoreThenDestroysAndLeavesNull) {
    Task* root = makeTask(1, 2);
    Task* dying = makeTask(2, 1, 40);
    Task* survivor = makeTask(3, 0);
    root->children[0] = dying;
    root->children[1] = survivor;
    dying->children[0] = makeTask(4, 0);
    dying->state = TASK_DESTROY;
    TASK_REGISTRY.funcs.run(root);
    EXPECT_EQ(events, (std::vector<std::string>{"1:u0", "2:u3", "4:u3", "4:gone", "2:gone", "3:u0"}));
    EXPECT_EQ(root->children[0], nullptr);
    EXPECT_EQ(root->children[1], survivor);
    EXPECT_EQ(TASK_REGISTRY.funcs.find(40, -1, -1), nullptr);
}

// The return value tells the caller whether the root still exists, so a caller that keeps the
// pointer must replace it with the result.
TEST_F(TaskTest, RunOfTheRootReturnsNullWhenItIsDestroyed) {
    Task* root = makeTask(1, 0);
    root->state = TASK_DESTROY;
    EXPECT_EQ(TASK_REGISTRY.funcs.run(root), nullptr);
    EXPECT_EQ(TASK_REGISTRY.funcs.run(nullptr), nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"1:u3", "1:gone"}));
}

// A nonzero paused value holds a task only in state 1, and its children are held with it. A held
// task ends the run with paused at -1, which is nonzero and so holds it again: 5 becomes -1, and
// -1 stays -1. In states 0 and 2 the value 5 is ignored and left as it was.
TEST_F(TaskTest, PausedHoldsOnlyARunningTaskAndItsChildren) {
    struct {
        int32_t state;
        int32_t paused;
        bool runs;
        int32_t pausedAfter;
    } cases[] = {
        {1, 5, false, -1}, {1, -1, false, -1}, {1, 0, true, 0}, {0, 5, true, 5}, {2, 5, true, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " paused " << c.paused);
        events.clear();
        Task* t = makeTask(1, 1);
        t->children[0] = makeTask(2, 0);
        t->state = c.state;
        t->paused = c.paused;
        TASK_REGISTRY.funcs.run(t);
        EXPECT_EQ(t->paused, c.pausedAfter);
        // Two events mean that both parent and child were updated.
        EXPECT_EQ(events.size(), c.runs ? 2u : 0u);
    }
}

// The parent gets its last update before its children are touched. Each child is then updated and
// destroyed in full before the next one, and the parent goes last.
TEST_F(TaskTest, KillDestroysChildrenInOrderThenTheParent) {
    Task* parent = makeTask(1, 2, 30);
    Task* first = makeTask(2, 0, 31);
    Task* second = makeTask(3, 0, 32);
    parent->children[0] = first;
    parent->children[1] = second;
    TASK_REGISTRY.funcs.kill(parent);
    EXPECT_EQ(events, (std::vector<std::string>{"1:u3", "2:u3", "2:gone", "3:u3", "3:gone", "1:gone"}));
    EXPECT_EQ(TASK_REGISTRY.funcs.find(-1, -1, -1), nullptr);
    // Only addresses are compared here, since the three records are already freed and must not be
    // read.
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) {
        EXPECT_NE(pcHeapBlockData(b), (void*)parent);
        EXPECT_NE(pcHeapBlockData(b), (void*)first);
        EXPECT_NE(pcHeapBlockData(b), (void*)second);
    }
    TASK_REGISTRY.funcs.kill(nullptr);
}

// An update that fills the children block it was handed.
void scribble(Task* t, Task** children) {
    // The entries written point back at the task itself, so a run that took them for real children
    // would never come to an end.
    for (int i = 0; i < TASK_SHARED_CHILDREN_BYTES / (int)sizeof(Task*); i++) {
        if (children[i]) events.push_back("dirty");
        children[i] = t;
    }
}

// Both tasks have no child slots, yet their updates receive a block of TASK_SHARED_CHILDREN_BYTES.
// Six updates in turn each fill it, so a block handed on without being zeroed would log "dirty"
// from the second update on.
TEST_F(TaskTest, TasksWithoutChildrenGetAFreshZeroedBlock) {
    Task* a = createTask(scribble, sizeof(Task), 0);
    Task* b = createTask(scribble, sizeof(Task), 0);
    for (int frame = 0; frame < 3; frame++) {
        TASK_REGISTRY.funcs.run(a);
        TASK_REGISTRY.funcs.run(b);
    }
    EXPECT_TRUE(events.empty());
}

// A missing tile is supplied in states 1 and 2 but not in state 0, and a tile the wanderer already
// has is kept. The mend happens inside run and is tied to the WSTAG460_updateWanderer callback.
TEST_F(TaskTest, WandererWithoutTileGetsTheSharedZeroedTile) {
    struct {
        int32_t state;
        bool hadTile;
        bool mended;
    } cases[] = {{0, false, false}, {1, false, true}, {2, false, true}, {1, true, false}};
    StageTile own = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        StageWanderer* w = (StageWanderer*)createTask(WSTAG460_updateWanderer, sizeof(StageWanderer), 0);
        w->head.state = c.state;
        w->tile.tile = c.hadTile ? &own : nullptr;
        TASK_REGISTRY.funcs.run(&w->head);
        StageTile* tile = w->tile.tile;
        if (c.hadTile) {
            EXPECT_EQ(tile, &own);
        }
        if (c.mended) {
            ASSERT_NE(tile, nullptr);
            EXPECT_EQ(tile->margin, 0);
            tile->margin = 9;  // a stage writes into it; the next mend clears it
            tile->x = 100;
        }
        if (!c.hadTile && !c.mended) {
            EXPECT_EQ(tile, nullptr);
        }
    }
    // The state 2 case left margin 9 and x 100 behind, so a fresh wanderer reading 0 for both
    // shows that the whole tile is cleared, not just the margin.
    StageWanderer* w = (StageWanderer*)createTask(WSTAG460_updateWanderer, sizeof(StageWanderer), 0);
    w->head.state = 1;
    TASK_REGISTRY.funcs.run(&w->head);
    ASSERT_NE(w->tile.tile, nullptr);
    EXPECT_EQ(w->tile.tile->margin, 0);
    EXPECT_EQ(w->tile.tile->x, 0);
    // Other updates are never touched.
    StageWanderer* other = (StageWanderer*)createTask(recordUpdate, sizeof(StageWanderer), 0);
    other->head.state = 1;
    TASK_REGISTRY.funcs.run(&other->head);
    EXPECT_EQ(other->tile.tile, nullptr);
}

// The remembered pointer must lie in the range from the file's start up to, but not including,
// start + sectors * 2048. With 4 sectors that is 8192 bytes: offset 8191 is kept and 8192 is
// dropped. A changed base drops the cache even when the pointer falls inside the new copy, because
// the pointer was remembered while the file was elsewhere.
TEST(FighterCacheCheck, DropsTheCacheWhenTheFightersFileMovesOrLeaves) {
    static uint8_t fileA[4 * 2048];
    static uint8_t fileB[4 * 2048];
    struct Step {
        int32_t id;
        uint8_t* info;
        uint8_t* file;  // null: not cached
        int32_t sectors;
        bool kept;
        uintptr_t base;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In empty_cache_forgets_base the step with id 0 resets the remembered base to 0, which is why
    // the next step may start afresh with fileB. Without that step, the same move from fileA to
    // fileB counts as stale, as the last case shows.
    const Case cases[] = {
        {"inside_remembers_base", {{7, fileA + 100, fileA, 4, true, (uintptr_t)fileA}}},
        {"first_byte", {{7, fileA, fileA, 4, true, (uintptr_t)fileA}}},
        {"last_byte", {{7, fileA + 4 * 2048 - 1, fileA, 4, true, (uintptr_t)fileA}}},
        {"one_past_the_end", {{7, fileA + 4 * 2048, fileA, 4, false, 0}}},
        {"before_the_file", {{7, fileA, fileA + 8, 2, false, 0}}},
        {"not_cached", {{7, fileA, nullptr, 0, false, 0}}},
        {"empty_cache_forgets_base", {{7, fileA, fileA, 4, true, (uintptr_t)fileA}, {0, fileB, fileB, 4, true, 0},
                                      {7, fileB + 5, fileB, 4, true, (uintptr_t)fileB}}},
        {"file_moved", {{7, fileA, fileA, 4, true, (uintptr_t)fileA}, {7, fileA, fileB, 8, false, 0}}},
        {"moved_with_info_inside_new_copy",
         {{7, fileA, fileA, 4, true, (uintptr_t)fileA}, {7, fileB + 1, fileB, 4, false, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The watch lives across the steps of a case while the cache record is rebuilt for each
        // one, so only the base carries over.
        FighterCacheWatch watch = {};
        for (const Step& s : c.steps) {
            FighterCache cache = {s.id, 1, 2, 3, (FighterInfo*)s.info, (EnemyFighterInfo*)s.info, nullptr, nullptr, nullptr, nullptr};
            pcDropStaleFighterCache(&watch, &cache, s.file, s.sectors);
            EXPECT_EQ(cache.id, s.kept ? s.id : 0);
            EXPECT_EQ((void*)cache.enemyInfo, s.kept ? (void*)s.info : nullptr);
            EXPECT_EQ((void*)cache.partnerInfo, s.kept ? (void*)s.info : nullptr);
            // Dropping clears the id and the info pointers but leaves kind alone, so it is the id
            // of 0 that marks the record as empty.
            EXPECT_EQ(cache.kind, 3);
            EXPECT_EQ(watch.base, s.base);
        }
    }
}

// Fills the battle's fighter cache record, its operations kept.
void remember(int32_t id, int32_t isEnemy, int32_t index, int32_t kind, uint8_t* info) {
    FighterCache& c = FIGHTSTG_fighterCache;
    c.id = id;
    c.isEnemy = isEnemy;
    c.index = index;
    c.kind = kind;
    c.partnerInfo = reinterpret_cast<FighterInfo*>(info);
    c.enemyInfo = reinterpret_cast<EnemyFighterInfo*>(info);
}

// hostRunTaskOnce runs a task without the cache check; the check belongs to the registry's run.
// The first call therefore leaves id 12 in place and the second clears it.
TEST_F(TaskTest, EveryRunChecksTheFighterCache) {
    static uint8_t nowhere[16];
    remember(12, 1, 0, 60, nowhere);
    Task* root = makeTask(1, 0);
    hostRunTaskOnce(root);
    EXPECT_EQ(FIGHTSTG_fighterCache.id, 12);
    // The fighters file is not cached, so the remembered pointers are stale.
    TASK_REGISTRY.funcs.run(root);
    EXPECT_EQ(FIGHTSTG_fighterCache.id, 0);
    EXPECT_EQ(FIGHTSTG_fighterCache.enemyInfo, nullptr);
    EXPECT_EQ(FIGHTSTG_fighterCache.partnerInfo, nullptr);
}

int fightersOnly(int32_t file) { return file == FIGHTERS_FILE; }
int32_t twoSectors(int32_t file) { return 2; }
int32_t sectorOf(int32_t file) { return 1000; }
void noPos(int32_t, int32_t, CdlLOC*) {}
// Fills whole sectors of 2048 bytes and reports completion at once, so the load needs no disc and
// no waiting.
void readZeros(int32_t file, int32_t offset, int32_t count, void* buffer, int32_t* done) {
    memset(buffer, 0, (size_t)count * 2048);
    if (done) *done = 1;
}

// Through the real file cache: a fighter record inside the cached fighters
// file survives the runs; once the file is freed the next run drops it.
TEST_F(TaskTest, FighterCacheFollowsTheCachedFightersFile) {
    FileTableFuncs savedTable = FILE_TABLE;
    auto savedRead = CD_READER.read;
    FILE_TABLE = FileTableFuncs{fightersOnly, twoSectors, sectorOf, noPos};
    CD_READER.read = readZeros;
    uint8_t* data = FILE_CACHE.load(FIGHTERS_FILE);
    ASSERT_NE(data, nullptr);
    // The file has 2 sectors, 4096 bytes, so offset 4095 is the last byte that still counts as
    // inside it.
    remember(30, 0, 1, 30, data + 4095);
    Task* root = makeTask(1, 0);
    for (int frame = 0; frame < 3; frame++) TASK_REGISTRY.funcs.run(root);
    EXPECT_EQ(FIGHTSTG_fighterCache.id, 30);
    EXPECT_EQ((void*)FIGHTSTG_fighterCache.enemyInfo, (void*)(data + 4095));
    FILE_CACHE.free(FIGHTERS_FILE);
    TASK_REGISTRY.funcs.run(root);
    EXPECT_EQ(FIGHTSTG_fighterCache.id, 0);
    EXPECT_EQ(FIGHTSTG_fighterCache.enemyInfo, nullptr);
    FILE_CACHE.freeAll();
    FILE_CACHE.pending = 0;
    FILE_TABLE = savedTable;
    CD_READER.read = savedRead;
}

}  // namespace
