// Export jobs: a list of item numbers processed one by one by an exporter's
// item function, on a worker thread of their own or pumped on the calling
// thread within a processor-time budget, with counts and a one-line status.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>

struct SDL_mutex;
struct SDL_cond;
struct SDL_Thread;

struct ExpJobKind {
    const char* tag;     // the exporter's log channel and name
    const char* thread;  // the worker thread's name
    int shown;           // added to the finished items in the status
    int flushEvery;      // items between flushes (0: only at the end)
    void* ud;
    // 1 exported, 0 nothing to do, 2 built but failed, negative failed.
    int (*one)(void* ud, int pos, int item, int force);
    int (*oneWorker)(void* ud, int pos, int item, int force);
    void (*flush)(void* ud);
    void (*finish)(void* ud, int done, int failed);
    int (*ready)(void* ud, int pos);
    void (*retire)(void* ud, int pos);
    void (*feed)(void* ud);
    void (*release)(void* ud);
};

struct ExpJobSys {
    SDL_mutex* mutex;
    SDL_cond* cond;
    SDL_Thread* thread;
};

struct ExpJob {
    const ExpJobKind* kind;
    int* items;
    int count;
    int next;
    int done;
    int failed;
    int built;
    int force;
    int since;
    // Set by the main thread to make the worker stop; long item functions poll it.
    std::atomic<int> stop;
    int workerDone;
    char status[96];
    char statusCopy[96];
    ExpJobSys sys;
};

void expJobSetup(ExpJob* job, const ExpJobKind* kind);
// The exporters' run and start once their request queued items: run works the
// whole job here, start hands it to the worker; both pass on the request's
// result (start: -1 when nothing was queued or the worker did not start).
int expJobRunQueued(ExpJob* job, int queued);
int expJobStartQueued(ExpJob* job, int queued);
int expJobBegin(ExpJob* job, int force);
int expJobQueue(ExpJob* job, int* items, int count);
int expJobStart(ExpJob* job);
int expJobPump(ExpJob* job, int budgetMs);
void expJobRun(ExpJob* job);
int expJobActive(ExpJob* job);
int expJobBusy(ExpJob* job);
void expJobShutdown(ExpJob* job);
void expJobDrop(ExpJob* job);
void expJobCounts(ExpJob* job, int* done, int* failed, int* total);
int expJobBuilt(ExpJob* job);
const char* expJobStatus(ExpJob* job);
void expJobLock(ExpJob* job);
void expJobUnlock(ExpJob* job);
void expJobWake(ExpJob* job);
int expJobSize(const ExpJob* job);
int expJobItem(const ExpJob* job, int pos);
const std::atomic<int>* expJobStopping(const ExpJob* job);

// The failure of one build: the first message goes to the caller's buffer.
struct ExpFault {
    char* err;
    size_t errCap;
    bool failed;
    bool unread;  // the first failure was a file the disc could not give
};

void expFail(ExpFault* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// A file of the disc the build needs and cannot read (what names it): the
// message is "cannot read <what> from the disc".
void expFailUnread(ExpFault* f, const char* what);

// A build's result besides 0 and -1: it failed on a file the disc could not
// give (its message names the file).
enum { EXP_UNREAD = -2 };
inline int expFaultResult(const ExpFault& f) { return !f.failed ? 0 : f.unread ? EXP_UNREAD : -1; }
// Says the failed build (rc) of an export's item on its channel: a file the
// disc could not give through the export's read-fault limiter (expReadFault:
// an image cut short gives a few lines and a count, the cause said once by
// the disc reader, not a line per item), any other failure as "<item> not
// exported: <err>".
void expItemFailed(const char* channel, const char* item, int rc, const char* err);
// The disc path name() gives engine file `file` (name may be null), else
// "file <number>": buf.
const char* expDiscFileName(int (*name)(void* ud, int32_t file, char* path, int cap), void* ud, int32_t file,
                            char* buf, size_t cap);

// The calling thread's processor time in seconds, for an export's summary.
inline double expCpuSeconds() {
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Whether c is a blank or a separator between the ids of an export request.
inline bool expBlank(char c) { return c == ' ' || c == '\t'; }
inline bool expSeparator(char c) { return expBlank(c) || c == ','; }
