// Cost of one frame's tree run and of the heap's list walk on free, by the
// number of live tasks and blocks.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/heap.h"
#include "engine/task.h"

namespace {

void idle(Task* t, Task** children) { t->counter++; }

void BM_RunTaskTree(benchmark::State& state) {
    int32_t n = (int32_t)state.range(0);
    Task* root = createTask(idle, sizeof(Task), n * (int32_t)sizeof(Task*));
    for (int32_t i = 0; i < n; i++) root->children[i] = createTask(idle, sizeof(Task), 2 * (int32_t)sizeof(Task*));
    for (auto _ : state) benchmark::DoNotOptimize(TASK_REGISTRY.funcs.run(root));
    state.SetItemsProcessed(state.iterations() * (n + 1));
    TASK_REGISTRY.funcs.kill(root);
    HEAP.freeByTag(HEAP_TAG_MODE);
}
BENCHMARK(BM_RunTaskTree)->Arg(10)->Arg(100)->Arg(1000);

// The oldest block is the last one the walk reaches.
void BM_FreeOldestOfLiveBlocks(benchmark::State& state) {
    int32_t n = (int32_t)state.range(0);
    void* oldest = HEAP.alloc(64, HEAP_TAG_MODE);
    for (int32_t i = 1; i < n; i++) HEAP.alloc(64, HEAP_TAG_MODE);
    for (auto _ : state) {
        HEAP.free(oldest);
        state.PauseTiming();
        HEAP.freeByTag(HEAP_TAG_MODE);
        oldest = HEAP.alloc(64, HEAP_TAG_MODE);
        for (int32_t i = 1; i < n; i++) HEAP.alloc(64, HEAP_TAG_MODE);
        state.ResumeTiming();
    }
    HEAP.freeByTag(HEAP_TAG_MODE);
}
BENCHMARK(BM_FreeOldestOfLiveBlocks)->Arg(64)->Arg(1024)->Arg(16384);

}  // namespace
