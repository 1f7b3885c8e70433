// The export job runner: status sequences and counts when pumped, the pump's
// processor-time budget, a worker fed by the main thread, and a stop while
// the worker waits (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <SDL.h>

#include "fixtures/wait_for.h"
#include "pc/export_jobs.h"

namespace {

// What the callbacks below record, handed to each of them as the kind's `ud`. The counters are
// atomic because a test may read them while the worker runs callbacks. The results and the burn
// time are set before the job starts, and `allowed` relies on the job's lock.
struct Rec {
    std::vector<int> results;  // result of the item at each position
    std::atomic<int> ran{0}, feeds{0}, flushes{0}, finishes{0}, releases{0}, readyCalls{0};
    // -1 is no possible count, so a finish that never ran cannot pass for one that reported zero.
    int finishDone = -1, finishFailed = -1;
    int allowed = 0;  // positions the worker may take (under the job's lock)
    int burnMs = 0;
};

// Plays one item by returning its scripted result. The expectations below show how the job counts
// it: above 0 is done and built, 0 is failed, below 0 is done but not built. So {1, 0, -1} gives 2
// done, 1 failed and 1 built.
int one(void* ud, int pos, int, int) {
    Rec* r = (Rec*)ud;
    if (r->burnMs) {
        // The calling thread's processor time, as the pump counts it.
        auto now = [] {
            timespec t = {};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
        };
        // Spins instead of sleeping, since a sleep would pass time without using the processor
        // time the pump measures.
        const double until = now() + r->burnMs;
        while (now() < until) {
        }
    }
    r->ran++;
    // An empty script makes every item return 1. Any other needs an entry for each queued
    // position, as the index is not checked.
    return r->results.empty() ? 1 : r->results[(size_t)pos];
}
void flush(void* ud) { ((Rec*)ud)->flushes++; }
void finish(void* ud, int done, int failed) {
    Rec* r = (Rec*)ud;
    r->finishes++;
    r->finishDone = done;
    r->finishFailed = failed;
}
// Admits positions below `allowed`, so 1 admits position 0 alone. The call is counted even when
// the answer is no, which lets a test see that the worker has asked.
int ready(void* ud, int pos) {
    Rec* r = (Rec*)ud;
    r->readyCalls++;
    return pos < r->allowed;
}
void release(void* ud) { ((Rec*)ud)->releases++; }

// The array comes from malloc because the job takes it over: no test frees it after queueing. The
// values start at 100 so that an item cannot be mistaken for its position.
int* items(int n) {
    int* a = (int*)malloc(sizeof(int) * (size_t)n);
    for (int i = 0; i < n; i++) a[i] = 100 + i;
    return a;
}

// `ready` and `feed` stay null unless a test sets them. The kind keeps a bare pointer to the Rec,
// which must outlive the job.
ExpJobKind kindFor(Rec* r, int shown, int flushEvery = 0) {
    ExpJobKind k{};
    k.tag = "test-export";
    k.thread = "qzk-test-export";
    k.shown = shown;
    k.flushEvery = flushEvery;
    k.ud = r;
    k.one = one;
    k.flush = flush;
    k.finish = finish;
    k.release = release;
    return k;
}

TEST(ExportJobs, PumpedStatusSequences) {
    struct Case {
        int shown;
        std::vector<int> results;
        std::vector<std::string> statuses;  // after queueing, then after each pump of budget 0
        int done, failed, built;
    };
    // With `shown` 1 the status names the item about to run, with 0 the number already run: after
    // two of three items the first row reads 3/3 and the second 2/3.
    const Case cases[] = {
        {1, {1, 1, 1}, {"Exporting 1/3", "Exporting 2/3", "Exporting 3/3", "Done (3)"}, 3, 0, 3},
        {0, {1, 1, 1}, {"Exporting 0/3", "Exporting 1/3", "Exporting 2/3", "Done (3)"}, 3, 0, 3},
        {1, {1, 0, -1}, {"Exporting 1/3", "Exporting 2/3", "Exporting 3/3", "Done, 1 failed"}, 2, 1, 1},
        {0, {2, 0}, {"Exporting 0/2", "Exporting 1/2", "Done, 1 failed"}, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statuses.back());
        Rec r;
        r.results = c.results;
        ExpJobKind k = kindFor(&r, c.shown);
        ExpJob job{};
        expJobSetup(&job, &k);
        ASSERT_EQ(expJobBegin(&job, 0), 0);
        int n = (int)c.results.size();
        EXPECT_EQ(expJobQueue(&job, items(n), n), n);
        EXPECT_EQ(expJobStatus(&job), c.statuses[0]);
        for (int i = 1; i <= n; i++) {
            // The pump that runs the last item already returns 0; no further call is needed to end
            // the job.
            EXPECT_EQ(expJobPump(&job, 0), i < n ? 1 : 0) << "at least one item per call";
            EXPECT_EQ(r.ran.load(), i);
            EXPECT_EQ(expJobStatus(&job), c.statuses[(size_t)i]);
        }
        int done, failed, total;
        expJobCounts(&job, &done, &failed, &total);
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(expJobBuilt(&job), c.built);
        EXPECT_EQ(r.finishes.load(), 1);
        EXPECT_EQ(r.finishDone, c.done);
        EXPECT_EQ(r.finishFailed, c.failed);
        EXPECT_EQ(expJobActive(&job), 0);
        EXPECT_EQ(expJobPump(&job, 0), 0);
        expJobShutdown(&job);
    }
}

TEST(ExportJobs, FlushesEveryNItemsAndAtTheEnd) {
    Rec r;
    ExpJobKind k = kindFor(&r, 0, 2);
    ExpJob job{};
    expJobSetup(&job, &k);
    expJobBegin(&job, 1);
    expJobQueue(&job, items(5), 5);
    expJobRun(&job);
    EXPECT_EQ(r.ran.load(), 5);
    // Five items flushed every 2 give a flush after the second, after the fourth and at the end.
    EXPECT_EQ(r.flushes.load(), 3);
    EXPECT_STREQ(expJobStatus(&job), "Done (5)");
    EXPECT_EQ(expJobStart(&job), -1) << "no items are left to start with";
    expJobShutdown(&job);
}

TEST(ExportJobs, PumpStopsWhenItsProcessorTimeIsSpent) {
    Rec r;
    r.burnMs = 2;
    ExpJobKind k = kindFor(&r, 0);
    ExpJob job{};
    expJobSetup(&job, &k);
    expJobBegin(&job, 0);
    expJobQueue(&job, items(200), 200);
    // The 200 items need 400 ms of processor time against a budget of 10, so the pump has to
    // return with work left.
    EXPECT_EQ(expJobPump(&job, 10), 1);
    // 10 ms are not spent before the third item of 2 ms, even with the pump's
    // own time between items on a loaded machine; far fewer than all run.
    EXPECT_GE(r.ran.load(), 3);
    EXPECT_LT(r.ran.load(), 50);
    EXPECT_EQ(expJobActive(&job), 1);
    expJobShutdown(&job);
}

TEST(ExportJobs, WorkerTakesWhatTheMainThreadFeeds) {
    Rec r;
    r.results = {1, 0, -1, 1};
    ExpJobKind k = kindFor(&r, 1);
    k.ready = ready;
    k.feed = [](void* ud) { ((Rec*)ud)->feeds++; };
    ExpJob job{};
    expJobSetup(&job, &k);
    ASSERT_EQ(expJobBegin(&job, 0), 0);
    expJobQueue(&job, items(4), 4);
    ASSERT_EQ(expJobStart(&job), 0);
    // No position is allowed yet, so the worker cannot have ended and the refusal does not depend
    // on timing.
    EXPECT_EQ(expJobBegin(&job, 0), -1) << "refused while the worker runs";
    EXPECT_EQ(expJobSize(&job), 4);
    // The worker reads `allowed` under the job's lock, so it is raised under it too.
    for (int i = 0; i < 4; i++) {
        expJobLock(&job);
        r.allowed++;
        expJobUnlock(&job);
        // Raising the number signals nothing by itself; the wake makes a waiting worker ask
        // `ready` again.
        expJobWake(&job);
    }
    while (expJobPump(&job, 0)) SDL_Delay(1);
    EXPECT_EQ(r.ran.load(), 4);
    // How often the pump feeds depends on thread timing, so only a lower bound holds.
    EXPECT_GE(r.feeds.load(), 1);
    EXPECT_EQ(r.finishes.load(), 1);
    EXPECT_EQ(r.releases.load(), 1);
    EXPECT_STREQ(expJobStatus(&job), "Done, 1 failed");
    int done, failed, total;
    expJobCounts(&job, &done, &failed, &total);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(total, 4);
    EXPECT_EQ(expJobBusy(&job), 0);
    expJobShutdown(&job);
}

TEST(ExportJobs, StopWhileTheWorkerWaits) {
    Rec r;
    ExpJobKind k = kindFor(&r, 1);
    k.ready = ready;  // allows nothing: the worker waits at position 0
    ExpJob job{};
    expJobSetup(&job, &k);
    expJobBegin(&job, 0);
    expJobQueue(&job, items(3), 3);
    ASSERT_EQ(expJobStart(&job), 0);
    // Waits until the worker has asked about position 0; otherwise the shutdown could come before
    // the thread had got that far.
    EXPECT_TRUE(qzktest::waitFor([&r] { return r.readyCalls.load() != 0; }));
    EXPECT_EQ(expJobBusy(&job), 1);
    EXPECT_EQ(expJobActive(&job), 1);
    expJobShutdown(&job);
    EXPECT_EQ(expJobBusy(&job), 0);
    EXPECT_EQ(r.ran.load(), 0);
    EXPECT_EQ(r.finishes.load(), 0) << "a stopped job does not finish";
    // The release runs for a stopped job too, unlike the finish.
    EXPECT_EQ(r.releases.load(), 1);
    EXPECT_STREQ(expJobStatus(&job), "Exporting 1/3") << "nor changes its status";
    EXPECT_EQ(expJobItem(&job, 0), -1) << "the items were freed after the join";
    EXPECT_EQ(expJobStopping(&job)->load(), 1);
}

}  // namespace
