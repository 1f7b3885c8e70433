// The export job runner. The job's mutex guards next, the counts, the status
// and workerDone; item functions and flushes run without it.
#include "pc/export_jobs.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "pc/manifest.h"
#include "pc/plog.h"

namespace {

// A pumped job has no mutex until expJobStart makes one, so both helpers do nothing on null and
// the same code serves both ways of running.
void lock(ExpJob* j) {
    if (j->sys.mutex) SDL_LockMutex(j->sys.mutex);
}

void unlock(ExpJob* j) {
    if (j->sys.mutex) SDL_UnlockMutex(j->sys.mutex);
}

// With next 3, shown 1 and count 10 the text is "Exporting 4/10". Callers hold the lock.
void setProgress(ExpJob* j) { snprintf(j->status, sizeof j->status, "Exporting %d/%d", j->next + j->kind->shown, j->count); }

// Results 1, 0, 2, 0, -1 give done 3, built 2 and failed 2. Once a stop is asked for, 2 and
// negative results no longer count as failures.
void countResult(ExpJob* j, int r) {
    bool stopping = j->stop.load() != 0;
    if (r == 1 || r == 0) j->done++;
    if (r == 1 || r == 2) j->built++;
    if ((r == 2 || r < 0) && !stopping) j->failed++;
}

// Under the lock.
void finishRun(ExpJob* j) {
    if (j->failed) snprintf(j->status, sizeof j->status, "Done, %d failed", j->failed);
    else snprintf(j->status, sizeof j->status, "Done (%d)", j->done);
    expWriteFaultsEnd(j->kind->tag);
    // The callback runs with the lock held, so other threads asking for counts or status wait
    // until it returns.
    if (j->kind->finish) j->kind->finish(j->kind->ud, j->done, j->failed);
}

void freeItems(ExpJob* j) {
    free(j->items);
    j->items = nullptr;
}

void flush(ExpJob* j) {
    if (j->kind->flush) j->kind->flush(j->kind->ud);
}

int workerMain(void* arg) {
    ExpJob* j = (ExpJob*)arg;
    const ExpJobKind* k = j->kind;
    int since = 0;
    for (int pos = 0; pos < j->count && !j->stop.load(); pos++) {
        // SDL_CondWait gives up the lock while it sleeps. The loop asks ready again after each
        // wake, because a broadcast may come for another reason.
        if (k->ready) {
            lock(j);
            while (!j->stop.load() && !k->ready(k->ud, pos)) SDL_CondWait(j->sys.cond, j->sys.mutex);
            unlock(j);
            if (j->stop.load()) break;
        }
        // Runs unlocked, so a slow item does not hold up threads reading the status. The pump
        // calls one even when the kind has oneWorker.
        int r = (k->oneWorker ? k->oneWorker : k->one)(k->ud, pos, j->items[pos], j->force);
        lock(j);
        // Retiring under the same lock as the step of next lets other threads see both changes
        // together.
        if (k->retire) k->retire(k->ud, pos);
        countResult(j, r);
        j->next = pos + 1;
        // After the last item, next plus shown could pass the count, so the text is left for
        // finishRun.
        if (j->next < j->count) setProgress(j);
        SDL_CondBroadcast(j->sys.cond);
        unlock(j);
        // With flushEvery 4 and 10 items, flushes come after items 4 and 8 and once more at the
        // end. Zero leaves only the last one.
        if (k->flushEvery > 0 && ++since >= k->flushEvery) {
            flush(j);
            since = 0;
        }
    }
    flush(j);
    lock(j);
    // A stopped run gets no finish call, even when the stop came after its last item.
    if (j->next == j->count && !j->stop.load()) finishRun(j);
    // Set last, so expJobBusy tells a running job until the finish callback has returned.
    j->workerDone = 1;
    unlock(j);
    return 0;
}

// Joins an ended worker and lets the exporter release what it kept for it.
void reap(ExpJob* j) {
    // The join comes first, because the worker reads the kind and the items until it ends.
    SDL_WaitThread(j->sys.thread, nullptr);
    j->sys.thread = nullptr;
    if (j->kind && j->kind->release) j->kind->release(j->kind->ud);
    freeItems(j);
}

// The pumping thread's own processor time: the whole process's would count
// the workers' and the sanitizers' threads against the pump's budget.
double cpuMs() {
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

}  // namespace

void expJobShutdown(ExpJob* j) {
    if (j->sys.thread) {
        // The worker tests stop under this lock before it sleeps. Storing it under the lock keeps
        // the broadcast from falling between that test and the sleep.
        lock(j);
        j->stop.store(1);
        SDL_CondBroadcast(j->sys.cond);
        unlock(j);
        reap(j);
    }
    // A stopped run ends here: the files it could not write are told.
    if (j->kind) expWriteFaultsEnd(j->kind->tag);
    // A pumped job stopped half-way still owns its items.
    freeItems(j);
    // No worker is left to use them; a later start makes new ones.
    if (j->sys.cond) SDL_DestroyCond(j->sys.cond);
    if (j->sys.mutex) SDL_DestroyMutex(j->sys.mutex);
    j->sys.cond = nullptr;
    j->sys.mutex = nullptr;
}

// Frees the list a worker would be reading, so call it only when none is running.
void expJobDrop(ExpJob* j) {
    freeItems(j);
    j->count = j->next = 0;
}

// The shutdown must come before the new kind is stored: release and the end of the write faults
// belong to the old kind. It reads the job's fields, so they must be initialized even before the
// first setup.
void expJobSetup(ExpJob* j, const ExpJobKind* kind) {
    expJobShutdown(j);
    expJobDrop(j);
    j->kind = kind;
    j->status[0] = 0;
}

// The thread handle outlives the work: an ended worker gives 0 here but still has to be joined by
// reap.
int expJobBusy(ExpJob* j) {
    if (!j->sys.thread) return 0;
    lock(j);
    int running = !j->workerDone;
    unlock(j);
    return running;
}

int expJobBegin(ExpJob* j, int force) {
    if (!j->kind || expJobBusy(j)) return -1;
    if (j->sys.thread) reap(j);
    freeItems(j);
    // A run shut down before leaves its stop asked for: a new run is not stopped.
    j->stop.store(0);
    lock(j);
    j->count = j->next = j->done = j->failed = j->built = j->since = 0;
    j->force = force;
    j->status[0] = 0;
    unlock(j);
    return 0;
}

// Takes ownership of items, which must come from malloc, and frees them even when it refuses. Null
// items or a negative count queue nothing.
int expJobQueue(ExpJob* j, int* items, int count) {
    if (expJobBusy(j)) {
        // The worker reads the current items: a new list waits for a new run.
        free(items);
        return 0;
    }
    freeItems(j);
    lock(j);
    j->items = items;
    j->count = items && count > 0 ? count : 0;
    j->next = j->since = 0;
    if (j->kind) setProgress(j);
    unlock(j);
    return j->count;
}

int expJobStart(ExpJob* j) {
    // An ended worker that was not joined also refuses the start; expJobBegin or a pump reaps it
    // first.
    if (!j->kind || !j->items || j->count <= 0 || j->sys.thread) return -1;
    if (!j->sys.mutex) j->sys.mutex = SDL_CreateMutex();
    if (j->sys.mutex && !j->sys.cond) j->sys.cond = SDL_CreateCond();
    j->stop.store(0);
    // Cleared before the thread exists, since a short run could set it at once.
    j->workerDone = 0;
    if (j->sys.mutex && j->sys.cond) j->sys.thread = SDL_CreateThread(workerMain, j->kind->thread, j);
    if (j->sys.thread) return 0;
    plogLine(j->kind->tag, "the export thread cannot start: %s\n", SDL_GetError());
    if (j->kind->release) j->kind->release(j->kind->ud);
    expJobDrop(j);
    return -1;
}

int expJobPump(ExpJob* j, int budgetMs) {
    if (!j->kind) return 0;
    const ExpJobKind* k = j->kind;
    if (j->sys.thread) {
        // Feeding happens on the pumping thread, at each pump until the worker is reaped.
        if (k->feed) k->feed(k->ud);
        if (expJobBusy(j)) return 1;
        reap(j);
        return 0;
    }
    if (!j->items || j->next >= j->count) return 0;
    double start = cpuMs();
    for (;;) {
        int r = k->one(k->ud, j->next, j->items[j->next], j->force);
        lock(j);
        countResult(j, r);
        j->next++;
        unlock(j);
        // The counter lives in the job, so the flush spacing carries on from one pump call to the
        // next.
        if (k->flushEvery > 0 && ++j->since >= k->flushEvery) {
            flush(j);
            j->since = 0;
        }
        if (j->next >= j->count) break;
        lock(j);
        setProgress(j);
        unlock(j);
        // The budget is tested after an item, so each call makes progress: at 6 ms an item, a
        // budget of 10 runs two.
        if (cpuMs() - start >= budgetMs) return 1;
    }
    flush(j);
    lock(j);
    finishRun(j);
    unlock(j);
    freeItems(j);
    return 0;
}

void expJobRun(ExpJob* j) {
    // Only a threaded job sleeps between pumps; a pumped one does its work inside the call.
    while (expJobPump(j, 1000))
        if (j->sys.thread) SDL_Delay(1);
}

int expJobActive(ExpJob* j) {
    if (j->sys.thread) return expJobBusy(j);
    return j->items && j->next < j->count;
}

void expJobCounts(ExpJob* j, int* done, int* failed, int* total) {
    lock(j);
    if (done) *done = j->done;
    if (failed) *failed = j->failed;
    if (total) *total = j->count;
    unlock(j);
}

int expJobBuilt(ExpJob* j) {
    lock(j);
    int b = j->built;
    unlock(j);
    return b;
}

// The copy is made under the lock, so a caller does not read text being rewritten. The next call
// overwrites it.
const char* expJobStatus(ExpJob* j) {
    lock(j);
    snprintf(j->statusCopy, sizeof j->statusCopy, "%s", j->status);
    unlock(j);
    return j->statusCopy;
}

void expJobLock(ExpJob* j) { lock(j); }
void expJobUnlock(ExpJob* j) { unlock(j); }

void expJobWake(ExpJob* j) {
    if (j->sys.cond) SDL_CondBroadcast(j->sys.cond);
}

int expJobSize(const ExpJob* j) { return j->count; }
int expJobItem(const ExpJob* j, int pos) { return j->items && pos >= 0 && pos < j->count ? j->items[pos] : -1; }
const std::atomic<int>* expJobStopping(const ExpJob* j) { return &j->stop; }

int expJobRunQueued(ExpJob* job, int queued) {
    if (queued > 0) expJobRun(job);
    return queued;
}

int expJobStartQueued(ExpJob* job, int queued) { return queued > 0 && expJobStart(job) == 0 ? queued : -1; }

// The first message is kept; later failures do not replace it.
void expFail(ExpFault* f, const char* fmt, ...) {
    if (!f->failed && f->err && f->errCap) {
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(f->err, f->errCap, fmt, ap);
        va_end(ap);
    }
    f->failed = true;
}

void expFailUnread(ExpFault* f, const char* what) {
    // Must come before expFail, which sets failed. Only a first failure can mark the item unread.
    if (!f->failed) f->unread = true;
    expFail(f, "cannot read %s from the disc", what);
}

void expItemFailed(const char* channel, const char* item, int rc, const char* err) {
    if (rc == EXP_UNREAD) expReadFault(channel, "%s", err);
    else plogLine(channel, "%s not exported: %s\n", item, err);
}

const char* expDiscFileName(int (*name)(void* ud, int32_t file, char* path, int cap), void* ud, int32_t file,
                            char* buf, size_t cap) {
    // The callback takes an int size, so a larger cap is clamped. Without a name, file 12 becomes
    // "file 12".
    if (!name || !name(ud, file, buf, cap > INT32_MAX ? INT32_MAX : int(cap))) snprintf(buf, cap, "file %d", int(file));
    return buf;
}
