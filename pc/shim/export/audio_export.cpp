// The audio export job: which banks a request names, and each bank built
// into data/audio/<BANK> through the manifest-guarded sink, so that files the
// player edited are kept and the new version goes beside them.
#include "pc/audio_export.h"

#include "pc/export_jobs.h"
#include "pc/manifest.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns a text request such as a list of bank names into a queue of items for a background job,
// and builds each queued bank under <dir>/audio. A request lists the banks through the caller's
// reader, turns names into indexes into g.banks and queues them; the job then calls exportBank for
// each index. exportBank skips a bank the manifest holds as current, otherwise has
// audioExportBuild produce the files and places them through putInPlace. audioExportSetup must
// come first, since it sets the job, the folder and the reader. The totals are shared between the
// job and callers under the job lock.
enum { AUDIO_DIR_MAX = 1023, AUDIO_PATH_CAP = 1400, BANK_VERSION = 1 };

// banks and bankCount are rewritten by each request that expJobBegin accepts, and queued items are
// indexes into banks, so the table must stay as it is while items are being worked on.
struct {
    char dir[AUDIO_DIR_MAX + 1];
    AudioExportIo io;
    AudioExportBank banks[AUDIO_BANKS_MAX];
    int bankCount;
    ExpManifest man;
    AudioExportStats totals;
} g;

ExpJob gAudioJob;

// Both pointers are borrowed from exportBank's frame and table, so a PutCtx is valid only during
// the audioExportBuild call it is passed to.
struct PutCtx {
    const ExpSink* sink;
    const char* bank;
};

// Places <BANK>/<file>; refuses everything while the job is being stopped.
int putInPlace(void* ud, const char* rel, const void* bytes, size_t len) {
    const PutCtx* c = static_cast<const PutCtx*>(ud);
    // The builder takes -1 as a failed write and gives the bank up, so a stop takes effect at the
    // next file instead of after the whole bank.
    if (expJobStopping(&gAudioJob)->load()) return -1;
    char path[96];
    const int n = snprintf(path, sizeof path, "%s/%s", c->bank, rel);
    // A path that does not fit is refused, because a truncated one would name a different file.
    if (n < 0 || size_t(n) >= sizeof path) return -1;
    return expPut(c->sink, path, bytes, len) == 0 ? 0 : -1;
}

// Called only once a bank is complete, so the counts of a failed bank never reach the totals.
void addTotals(const AudioExportStats& s) {
    expJobLock(&gAudioJob);
    g.totals.vags += s.vags;
    g.totals.programs += s.programs;
    g.totals.tones += s.tones;
    g.totals.packages += s.packages;
    g.totals.sequences += s.sequences;
    g.totals.loopingSequences += s.loopingSequences;
    g.totals.loopingVags += s.loopingVags;
    g.totals.bytes += s.bytes;
    expJobUnlock(&gAudioJob);
}

// item is an index into g.banks. Returns 1 for a bank that was built, 0 for one that is already
// current and -1 for a failure.
int exportBank(void*, int, int item, int force) {
    const AudioExportBank& bank = g.banks[item];
    char path[AUDIO_PATH_CAP];
    // The manifest is opened by the first bank that needs it and shared by the following ones.
    if (!g.man.loaded) {
        snprintf(path, sizeof path, "%s/audio/manifest.json", g.dir);
        expManOpen(&g.man, kLogAudio, path, kLogAudio);
    }
    snprintf(path, sizeof path, "%s/audio/%s/bank.json", g.dir, bank.name);
    // A bank is skipped only if the manifest has it at BANK_VERSION and its bank.json is still
    // there, so deleting that file is enough to get the bank built again.
    if (!force && expManIsCurrent(&g.man, bank.name, BANK_VERSION) && expFileExists(path)) return 0;
    snprintf(path, sizeof path, "%s/audio/%s", g.dir, bank.name);
    struct stat before;
    // This has to be asked before tdMakeDirs, after which the folder exists in either case.
    const bool had = stat(path, &before) == 0;
    if (tdMakeDirs(path) != 0) {
        expWriteFault(kLogAudio, errno, "cannot create %s", path);
        return -1;
    }
    const double started = expCpuSeconds();
    char folder[AUDIO_PATH_CAP];
    snprintf(folder, sizeof folder, "%s/audio", g.dir);
    ExpStats es = {};
    ExpSink sink;
    expSinkInPlace(&sink, kLogAudio, folder, &g.man, &es);
    PutCtx ctx = {&sink, bank.name};
    AudioExportStats st;
    char err[200];
    const int built = audioExportBuild(&g.io, &bank, putInPlace, &ctx, &st, err, sizeof err);
    if (built != 0) {
        // A bank that failed before writing anything leaves no folder of
        // its own behind (rmdir takes only an empty one).
        if (!had) rmdir(path);
        // The manifest is saved without marking the bank, so the next request does not take a
        // half-written bank for a current one.
        expManSave(&g.man, 1);
        expItemFailed(kLogAudio, bank.name, built, err);
        return -1;
    }
    expManMark(&g.man, bank.name, BANK_VERSION);
    expManSave(&g.man, 1);
    addTotals(st);
    plogLine(kLogAudio, "%s: %d samples, %d programs, %d sequences, %ld bytes, %.1f s\n", bank.name, st.vags, st.programs,
             st.sequences, long(st.bytes), expCpuSeconds() - started);
    return 1;
}

void audioFlushManifest(void*) { expManSave(&g.man, 1); }

void audioFinish(void*, int done, int failed) {
    plogLine(kLogAudio, "Done: %d banks in %s/audio, %d failed\n", done, g.dir, failed);
}

const ExpJobKind kAudioKind = {kLogAudio,   "qzk-audio-export", 1,       0,       nullptr, exportBank, nullptr,
                          audioFlushManifest, audioFinish,       nullptr, nullptr, nullptr, nullptr};

// The banks the disc offers, in table order; false when none.
bool listBanks() {
    g.bankCount = 0;
    for (int i = 0; i < AUDIO_BANKS_MAX; i++) {
        AudioExportBank b = {};
        // The first index the reader refuses ends the list, while an entry without a name is only
        // passed over; positions in g.banks can therefore differ from the reader's indexes.
        if (!g.io.bank(g.io.ud, i, &b)) break;
        b.name[AUDIO_BANK_NAME - 1] = 0;
        if (!b.name[0]) continue;
        g.banks[g.bankCount++] = b;
    }
    return g.bankCount > 0;
}

}  // namespace

// A null folder or reader is stored as empty, and requests then return -1.
void audioExportSetup(const char* dataDir, const AudioExportIo* io) {
    expJobSetup(&gAudioJob, &kAudioKind);
    expManFree(&g.man);
    g.bankCount = 0;
    snprintf(g.dir, sizeof g.dir, "%s", dataDir ? dataDir : "");
    g.io = io ? *io : AudioExportIo{};
}

int audioExportRequest(const char* spec) { return audioExportRequestEx(spec, 0); }

// Returns the number of banks queued, or -1 when nothing was. Bank names match without regard to
// case, unknown ones are logged and passed over, and repeats count once: "bgm001,BGM001" queues
// one bank.
int audioExportRequestEx(const char* spec, int force) {
    if (expJobBegin(&gAudioJob, force) != 0) return -1;
    expJobLock(&gAudioJob);
    g.totals = AudioExportStats{};
    expJobUnlock(&gAudioJob);
    if (!g.dir[0] || !g.io.bank || !g.io.file || !spec || !listBanks()) return -1;
    int* items = static_cast<int*>(malloc(sizeof(int) * size_t(g.bankCount)));
    if (!items) return -1;
    int n = 0;
    while (*spec == ' ' || *spec == '\t') spec++;
    // The character after "all" must be a separator or the end, so that a bank whose name merely
    // begins with these letters can still be asked for. Whatever follows "all" is ignored.
    if (strncmp(spec, "all", 3) == 0 && (!spec[3] || expSeparator(spec[3]))) {
        for (int i = 0; i < g.bankCount; i++) items[n++] = i;
    } else {
        for (const char* p = spec; *p;) {
            while (expSeparator(*p)) p++;
            const size_t len = strcspn(p, " \t,");
            if (!len) break;
            int found = -1;
            for (int i = 0; i < g.bankCount && found < 0; i++)
                if (strlen(g.banks[i].name) == len && strncasecmp(g.banks[i].name, p, len) == 0) found = i;
            if (found < 0)
                plogLine(kLogAudio, "export_audio: \"%.*s\" is not a bank (use all or names like BGM001 separated by commas)\n",
                         int(len), p);
            bool seen = false;
            for (int i = 0; i < n; i++) seen |= items[i] == found;
            if (found >= 0 && !seen) items[n++] = found;
            p += len;
        }
    }
    if (!n) {
        // Only this path frees the array; otherwise it is handed to expJobQueue and not touched
        // here again.
        free(items);
        return -1;
    }
    return expJobQueue(&gAudioJob, items, n) > 0 ? n : -1;
}

int audioExportRun(const char* spec) { return expJobRunQueued(&gAudioJob, audioExportRequestEx(spec, 0)); }

int audioExportStart(const char* spec, int force) {
    return expJobStartQueued(&gAudioJob, audioExportRequestEx(spec, force));
}

void audioExportPump(int budgetMs) { expJobPump(&gAudioJob, budgetMs); }
int audioExportActive() { return expJobActive(&gAudioJob); }
void audioExportCounts(int* done, int* failed, int* total) { expJobCounts(&gAudioJob, done, failed, total); }
int audioExportBuilt() { return expJobBuilt(&gAudioJob); }
const char* audioExportStatus() { return expJobStatus(&gAudioJob); }
void audioExportShutdown() { expJobShutdown(&gAudioJob); }
int audioExportStopping() { return expJobStopping(&gAudioJob)->load(); }

// The copy is made under the lock, so it holds whole banks and never half of one addTotals call.
void audioExportTotals(AudioExportStats* out) {
    if (!out) return;
    expJobLock(&gAudioJob);
    *out = g.totals;
    expJobUnlock(&gAudioJob);
}
