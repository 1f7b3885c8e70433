/*
 * Tests the registry of live tasks: how slots are filled and emptied, how a search by id and two
 * keys walks them, and which log lines come out on standard error. Tasks enter it through
 * createTaskWithId; find starts a search and findNext, which takes no arguments, carries on the
 * latest one, so two searches cannot be interleaved. Registry, heap and log settings are shared by
 * the whole process, so the fixture resets them around each test.
 */
#include "engine/heap.h"
#include "engine/task.h"
#include "pc/plog.h"
#include "src/engine/task/output_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

void idle(Task* t, Task** children) {}

// The keys are set only after the task has been registered, so they matter to later finds and
// removals but cannot appear in the registration line.
Task* make(int32_t id, int32_t key1 = 0, int32_t key2 = 0) {
    Task* t = createTaskWithId(idle, sizeof(Task), 0, id);
    t->key1 = key1;
    t->key2 = key2;
    return t;
}

class Registry : public ::testing::Test {
  protected:
    // plogReset follows the changes to the environment so that the log takes up the new settings;
    // traceOn keeps the same order.
    void SetUp() override {
        unsetenv("QZK_LOG");
        unsetenv("QZK_LOG_CHANNELS");
        plogReset();
        TASK_REGISTRY.funcs.clear();
    }
    // The registry is emptied before the blocks are freed, so it is not left holding pointers to
    // freed tasks.
    void TearDown() override {
        unsetenv("QZK_LOG");
        plogReset();
        TASK_REGISTRY.funcs.clear();
        HEAP.freeByTag(HEAP_TAG_MODE);
    }
    static void traceOn() {
        setenv("QZK_LOG", "trace", 1);
        plogReset();
    }
};

std::vector<Task*> allMatches(int32_t id, int32_t key1, int32_t key2) {
    std::vector<Task*> out;
    for (Task* t = TASK_REGISTRY.funcs.find(id, key1, key2); t; t = TASK_REGISTRY.funcs.findNext()) out.push_back(t);
    return out;
}

// -1 matches any value, while 0 is an ordinary key: {5, 1, 0} finds a but not d, whose key2 is 4.
// Matches come in slot order, not by age, which puts e, in slot 1, ahead of the older c and d.
TEST_F(Registry, FindMatchesEachValueOrAnyWithMinusOne) {
    Task* a = make(5, 1, 0);
    Task* b = make(5, 2, 0);
    Task* c = make(7, 1, 4);
    Task* d = make(5, 1, 4);
    TASK_REGISTRY.funcs.remove(b);
    Task* e = make(9, 1, 0);  // takes b's slot, the lowest empty one
    EXPECT_EQ(TASK_REGISTRY.tasks[1], e);
    struct {
        int32_t id, key1, key2;
        std::vector<Task*> want;
    } cases[] = {
        {-1, -1, -1, {a, e, c, d}}, {5, -1, -1, {a, d}}, {-1, 1, -1, {a, e, c, d}},
        {-1, 1, 4, {c, d}},         {5, 1, 0, {a}},       {5, 2, 0, {}},
        {9, -1, 0, {e}},
    };
    for (const auto& c2 : cases) {
        SCOPED_TRACE(testing::Message() << c2.id << "," << c2.key1 << "," << c2.key2);
        EXPECT_EQ(allMatches(c2.id, c2.key1, c2.key2), c2.want);
    }
}

// The second task lands in the slot after the first, where a search that merely kept its position
// could still pick it up. After findNext has returned null, only a new find sees that task.
TEST_F(Registry, ExhaustedSearchStaysOut) {
    make(3);
    EXPECT_NE(TASK_REGISTRY.funcs.find(3, -1, -1), nullptr);
    EXPECT_EQ(TASK_REGISTRY.funcs.findNext(), nullptr);
    make(3);
    EXPECT_EQ(TASK_REGISTRY.funcs.findNext(), nullptr);
    EXPECT_EQ(allMatches(3, -1, -1).size(), 2u);
}

TEST_F(Registry, ClearForgetsTasksAndRemoveOfUnknownDoesNothing) {
    Task* a = make(3);
    // Created without an id, this task is not in the registry, so remove has no slot to empty.
    Task* stray = createTask(idle, sizeof(Task), 0);
    TASK_REGISTRY.funcs.remove(stray);
    EXPECT_EQ(TASK_REGISTRY.tasks[0], a);
    TASK_REGISTRY.funcs.clear();
    EXPECT_EQ(TASK_REGISTRY.funcs.find(-1, -1, -1), nullptr);
    EXPECT_EQ(a->id, 3);  // the task itself is untouched
}

// Overflow costs the new task its slot, not its life: it is created with its id, but find cannot
// reach it. The first drop writes a line, the second writes nothing.
TEST_F(Registry, FullRegistryDropsTheNewEntry) {
    std::vector<Task*> first;
    for (int i = 0; i < TASK_REGISTRY_SLOTS; i++) first.push_back(make(100 + i));
    Task* actor = nullptr;
    std::string err = qzktest::captureFd(2, [&] { actor = make(5, 1, 0); });
    EXPECT_EQ(err, "[tasks] registry FULL, actor DROPPED\n");
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->id, 5);
    err = qzktest::captureFd(2, [&] { make(6); });
    EXPECT_EQ(err, "");
    for (int i = 0; i < TASK_REGISTRY_SLOTS; i++) EXPECT_EQ(TASK_REGISTRY.tasks[i], first[i]);
    EXPECT_EQ(TASK_REGISTRY.funcs.find(5, -1, -1), nullptr);
}

TEST_F(Registry, TraceLinesOnTheTasksChannel) {
    struct Case {
        const char* name;
        bool trace;
        std::function<void()> act;
        std::string want;
    };
    // New tasks report slot 1 because the loop has already put a task in slot 0. That task has
    // keys 8 and 2, so a find with key1 9 misses, and a hit prints the keys of the task found, not
    // those asked for.
    std::vector<Case> cases = {
        {"register_actor", true, [] { make(5, 3, 1); }, "[tasks] register id=5 (0x5) slot=1\n"},
        {"register_balloon", true, [] { make(805); }, "[tasks] register id=805 (0x325) slot=1\n"},
        {"register_untraced", true, [] { make(7); }, ""},
        {"register_without_trace", false, [] { make(5); }, ""},
        {"unregister_actor", true,
         [] {
             Task* t = make(5, 3, 1);
             t->state = 2;
             TASK_REGISTRY.funcs.remove(t);
         },
         "[tasks] register id=5 (0x5) slot=1\n[tasks] unregister id=5 (0x5) key1=3 key2=1 state=2 slot=1\n"},
        {"find_hit", true, [] { TASK_REGISTRY.funcs.find(5, -1, -1); },
         "[tasks] actor find key1=-1 key2=-1 -> hit id=5 key1=8 key2=2\n"},
        {"find_miss", true, [] { TASK_REGISTRY.funcs.find(5, 9, -1); }, "[tasks] actor find key1=9 key2=-1 -> MISS\n"},
        {"find_player_not_traced", true, [] { TASK_REGISTRY.funcs.find(5, -1, 0); }, ""},
        {"find_other_id", true, [] { TASK_REGISTRY.funcs.find(7, -1, -1); }, ""},
        {"find_without_trace", false, [] { TASK_REGISTRY.funcs.find(5, 9, -1); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TASK_REGISTRY.funcs.clear();
        make(5, 8, 2);  // slot 0, registered before tracing is on
        if (c.trace) traceOn();
        std::string err = qzktest::captureFd(2, c.act);
        EXPECT_EQ(err, c.want);
        unsetenv("QZK_LOG");
        plogReset();
    }
}

// Tracing is off here, yet the removal is logged because a balloon is registered. With 804 in slot
// 1 and 806 in slot 2, the line names the one in the lower slot.
TEST_F(Registry, RemoveWhileABalloonLivesIsAlwaysReported) {
    Task* plain = make(40, 0, 0);
    make(804);
    Task* balloon = make(806);
    plain->state = 1;
    std::string err = qzktest::captureFd(2, [&] { TASK_REGISTRY.funcs.remove(plain); });
    EXPECT_EQ(err, "[tasks] unregister id=40 (0x28) state=1 slot=0 with balloon id=804 (0x324) ALIVE slot=1\n");
    // A balloon is not its own witness; the other one still is.
    err = qzktest::captureFd(2, [&] { TASK_REGISTRY.funcs.remove(balloon); });
    EXPECT_EQ(err, "[tasks] unregister id=806 (0x326) state=0 slot=2 with balloon id=804 (0x324) ALIVE slot=1\n");
    // 804 is the last balloon left, so its own removal has no witness and stays silent.
    err = qzktest::captureFd(2, [&] { TASK_REGISTRY.funcs.remove(TASK_REGISTRY.tasks[1]); });
    EXPECT_EQ(err, "");
}

}  // namespace
