// The model export job: which fighters a request names, each fighter built
// and written under vaskrel/d<nnn>/model/ through the manifest-guarded sink
// (current fighters skipped, edited files kept), run whole, pumped, or on a
// worker thread. Disc reads happen on the main thread only: in a threaded
// run the pump copies each fighter's files into a ring of four slots that
// the worker builds from, one position per slot.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/export_jobs.h"
#include "pc/manifest.h"
#include "pc/model_export_internal.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/port_paths.h"

namespace {

enum { MODEL_DIR_MAX = 1023, SLOTS = 4, FEED_PER_PUMP = 2, MODEL_FLUSH_EVERY = 16, IDS_MAX = 1024, ERR_CAP = 256 };

const char* const kModelFiles[4] = {"model.gltf", "model.bin", "model.png", "model.json"};
const char kPrefix[] = "qzk:vaskrel/";

// num, f and len run in parallel, one entry per disc file. The copies in f are the slot's own and
// go in freeSlot. job tells who may touch the slot: at -1 feed may fill it, at a position the
// build of that position reads it.
struct Slot {
    int job;  // the item position held, or -1
    int num[2];
    uint8_t* f[2];
    int32_t len[2];
};

ExpJob sJob;
ExpManifest sMan;
ModelExportIo sIo;
bool sHaveIo;
char sDataDir[MODEL_DIR_MAX + 1];
Slot sSlots[SLOTS];
// The next position feed will load. It rises by one per filled slot, so slots are filled in queue
// order.
int sFed;
// One copy of the fighters file shared by the slots; it is made before the worker starts and stays
// until releaseSlots.
uint8_t* sFightersCopy;
int32_t sFightersLen;

// The manifest stays loaded across fighters and runs until modelExportSetup frees it, so later
// calls return at once.
void openManifest() {
    if (sMan.loaded) return;
    char path[MODEL_DIR_MAX + 32];
    snprintf(path, sizeof path, "%s/vaskrel/manifest.json", sDataDir);
    expManOpen(&sMan, kLogModels, path, "vaskrel");
}

// Backs up the manifest's mark, which would still call a fighter current after someone deleted its
// model.png.
bool allFilesThere(const char* key) {
    for (const char* f : kModelFiles) {
        char path[MODEL_DIR_MAX + 64];
        snprintf(path, sizeof path, "%s/vaskrel/%s/model/%s", sDataDir, key, f);
        if (!expFileExists(path)) return false;
    }
    return true;
}

// Returns 1 when the fighter was built and handed to the sink, 0 when it was already current, -1
// when the build failed. force skips the test for being current. Both the direct and the threaded
// run end up here and differ in the reader they pass as io.
int exportOneIo(const ModelExportIo* io, int fid, int force) {
    char key[16];
    snprintf(key, sizeof key, "d%03d", fid);
    if (!force && sDataDir[0]) {
        openManifest();
        if (expManIsCurrent(&sMan, key, MODEL_EXPORT_VERSION) && allFilesThere(key)) return 0;
    }
    ModelExportOut out;
    char err[ERR_CAP];
    // The build comes before any change to the manifest, so a failed one leaves the earlier files
    // and their mark as they were. modelExportBuild releases its partial output itself, so the
    // error path has nothing to free.
    const int built = modelExportBuild(io, fid, 0.001, &out, err, sizeof err);
    if (built != 0) {
        char item[32];
        snprintf(item, sizeof item, "fighter %d", fid);
        expItemFailed(kLogModels, item, built, err);
        return -1;
    }
    openManifest();
    // The fighter's mark is taken back on disk before its first file and set
    // again after its last: a run killed between does it again next start.
    expManUnmark(&sMan, key);
    expManSave(&sMan, 1);
    char folder[MODEL_DIR_MAX + 16];
    snprintf(folder, sizeof folder, "%s/vaskrel", sDataDir);
    ExpStats stats{};
    ExpSink sink;
    expSinkInPlace(&sink, kLogModels, folder, &sMan, &stats);
    // These two arrays must keep the order of kModelFiles, as one index picks the name, the bytes
    // and the length.
    const uint8_t* bytes[4] = {out.gltf, out.bin, out.png, out.json};
    const size_t lens[4] = {out.gltfLen, out.binLen, out.pngLen, out.jsonLen};
    for (int i = 0; i < 4; i++) {
        char rel[64];
        snprintf(rel, sizeof rel, "%s/model/%s", key, kModelFiles[i]);
        expPut(&sink, rel, bytes[i], lens[i]);
    }
    modelExportFree(&out);
    char name[32];
    snprintf(name, sizeof name, "%s%d", kPrefix, fid);
    const char* was = tdKvFind(&sMan.man.names, key);
    // The manifest is marked dirty only if the name is new or differs and could be stored.
    if ((!was || strcmp(was, name) != 0) && tdKvSet(&sMan.man.names, key, name) == 0) sMan.dirty = 1;
    expManMark(&sMan, key, MODEL_EXPORT_VERSION);
    return 1;
}

// The reader for the worker, which takes its bytes from the copies and does not call the disc
// reader. ud is a slot index cast to a pointer, so it must not be dereferenced, and null simply
// means slot 0. A file the slot lacks gives null and length 0.
const uint8_t* slotFile(void* ud, int32_t file, int32_t* outLen) {
    const Slot& s = sSlots[reinterpret_cast<intptr_t>(ud)];
    if (file == MODEL_FIGHTERS_FILE && sFightersCopy) {
        *outLen = sFightersLen;
        return sFightersCopy;
    }
    for (int k = 0; k < 2; k++)
        if (s.f[k] && s.num[k] == file) {
            *outLen = s.len[k];
            return s.f[k];
        }
    *outLen = 0;
    return nullptr;
}

// The disc's names of the files the slots hold.
int slotName(void*, int32_t file, char* path, int cap) { return sIo.name && sIo.name(sIo.ud, file, path, cap); }

int exportOne(void*, int, int fid, int force) { return exportOneIo(&sIo, fid, force); }

// Positions 1 and 5 share slot 1, so the slot must hold pos while this runs; slotReady tests
// exactly that.
int exportOneSlot(void*, int pos, int fid, int force) {
    const ModelExportIo io{slotFile, reinterpret_cast<void*>(intptr_t(pos % SLOTS)), slotName};
    return exportOneIo(&io, fid, force);
}

// job is reset last, and -1 is what opens the slot to feed again.
void freeSlot(Slot* s) {
    for (int k = 0; k < 2; k++) {
        free(s->f[k]);
        s->f[k] = nullptr;
        s->len[k] = 0;
        s->num[k] = 0;
    }
    s->job = -1;
}

// Under the job lock.
int slotReady(void*, int pos) { return sSlots[pos % SLOTS].job == pos; }
void slotRetire(void*, int pos) { freeSlot(&sSlots[pos % SLOTS]); }

// Returns a heap copy the caller must free, or null with length 0 when the reader is absent, the
// file is unreadable or empty, or memory ran out.
uint8_t* copyFile(int file, int32_t* len) {
    *len = 0;
    int32_t n = 0;
    const uint8_t* p = sIo.file ? sIo.file(sIo.ud, file, &n) : nullptr;
    if (!p || n <= 0) return nullptr;
    uint8_t* c = static_cast<uint8_t*>(malloc(size_t(n)));
    if (c) {
        memcpy(c, p, size_t(n));
        *len = n;
    }
    return c;
}

// Main thread: the disc files of the next positions into free slots.
void feed(void*) {
    // At most two positions are loaded per call, which bounds the disc reading in one pump. It
    // stops early when the queue is used up or the next slot in the ring is still taken; it does
    // not look past that slot, so the order holds.
    for (int filled = 0; filled < FEED_PER_PUMP; filled++) {
        const int pos = sFed;
        Slot* s = &sSlots[pos % SLOTS];
        // The lock covers the look at job, which slotRetire changes, and is let go during the slow
        // reads. The slot stays at -1 meanwhile, so slotReady does not offer it.
        expJobLock(&sJob);
        const bool room = pos < expJobSize(&sJob) && s->job == -1;
        expJobUnlock(&sJob);
        if (!room) return;
        int files[2];
        mexp::fighterFiles(mexp::Sp{sFightersCopy, size_t(sFightersLen)}, expJobItem(&sJob, pos), files);
        for (int k = 0; k < 2; k++) {
            // A model and its motions can sit in one file; that file is then copied once and
            // slotFile finds it under the first entry.
            if (files[k] <= 0 || (k == 1 && files[1] == files[0])) continue;
            s->num[k] = files[k];
            // A failed copy leaves null here, and the position is published all the same, so the
            // build can report the fighter as failed instead of waiting for it.
            s->f[k] = copyFile(files[k], &s->len[k]);
        }
        expJobLock(&sJob);
        // Set after the files are in place, since this is the value slotReady checks.
        s->job = pos;
        expJobWake(&sJob);
        expJobUnlock(&sJob);
        sFed++;
    }
}

void releaseSlots(void*) {
    for (Slot& s : sSlots) freeSlot(&s);
    free(sFightersCopy);
    sFightersCopy = nullptr;
    sFightersLen = 0;
}

void modelFlushManifest(void*) {
    if (sMan.loaded) expManSave(&sMan, 1);
}

// Under the job's lock.
void logDone(void*, int done, int failed) {
    plogLine(kLogModels, "Done: %d models in %s/vaskrel, %d failed\n", done, sDataDir, failed);
}

const ExpJobKind kModelKind = {kLogModels,     "qzk-model-export", 0,        MODEL_FLUSH_EVERY, nullptr,     exportOne,
                          exportOneSlot, modelFlushManifest,  logDone, slotReady,   slotRetire,  feed,
                          releaseSlots};

// The fighters a list names, in its order, each once; the count.
int parseList(const char* s, const int* ids, int nids, int* out) {
    int n = 0;
    while (*s) {
        while (expSeparator(*s)) s++;
        if (!*s) break;
        const char* item = s;
        const size_t len = strcspn(s, " \t,");
        s += len;
        const char* d = item;
        // The item must be longer than the prefix, so the bare prefix is not accepted and
        // qzk:vaskrel/52 leaves 52.
        if (len > strlen(kPrefix) && strncmp(d, kPrefix, strlen(kPrefix)) == 0) d += strlen(kPrefix);
        // The folder the export writes a fighter to (d052) names it too:
        // "d" and three digits or more, as the folder's name has them.
        else if (len >= 4 && d[0] == 'd') d++;
        // Starts false when nothing is left to read. d52 is too short for the folder form above,
        // keeps its d and fails here.
        bool digits = d < s;
        for (const char* p = d; p < s; p++) digits = digits && *p >= '0' && *p <= '9';
        if (!digits) {
            plogLine(kLogModels,
                     "export_models: \"%.20s\" is not a fighter number (use all, or numbers like 52 or folder names "
                     "like d052 separated by commas)\n",
                     item);
            // A malformed item ends the list, but the ones before it stand: "52,x,60" yields 52
            // alone. An unknown number is merely logged and passed over.
            break;
        }
        // The item has no terminator of its own; strtol stops at the separator or the end of the
        // string.
        const long v = strtol(d, nullptr, 10);
        bool listed = false, seen = false;
        for (int i = 0; i < nids; i++) listed = listed || ids[i] == v;
        for (int i = 0; i < n; i++) seen = seen || out[i] == v;
        if (!listed) plogLine(kLogModels, "export_models: no fighter %ld\n", v);
        else if (!seen) out[n++] = int(v);
    }
    return n;
}

}  // namespace

// Freeing the manifest makes the next openManifest read the one under the new folder. Without a
// file reader sIo is emptied and later requests return -1.
void modelExportSetup(const char* dataDir, const ModelExportIo* io) {
    expJobSetup(&sJob, &kModelKind);
    expManFree(&sMan);
    snprintf(sDataDir, sizeof sDataDir, "%s", dataDir ? dataDir : "");
    sHaveIo = io && io->file;
    sIo = sHaveIo ? *io : ModelExportIo{};
}

int modelExportRequest(const char* spec) { return modelExportRequestEx(spec, 0); }

// Returns how many fighters were queued, or -1 when nothing was.
int modelExportRequestEx(const char* spec, int force) {
    if (expJobBegin(&sJob, force) != 0 || !sDataDir[0] || !sHaveIo || !spec) return -1;
    char old[MODEL_DIR_MAX + 16];
    snprintf(old, sizeof old, "%s/models", sDataDir);
    if (portIsDir(old))
        plogLine(kLogModels,
                 "%s/ is the old layout of the models and is not read any more (they are in vaskrel/d<nnn>/model/); "
                 "you can delete it\n",
                 old);
    static int ids[IDS_MAX];
    const int nids = modelExportIds(&sIo, ids, IDS_MAX);
    if (nids <= 0) {
        plogLine(kLogModels, "the fighters file cannot be read: nothing to export\n");
        return -1;
    }
    while (expBlank(*spec)) spec++;
    int* items = static_cast<int*>(malloc(sizeof(int) * IDS_MAX));
    if (!items) return -1;
    int n = 0;
    // "all" counts when the string ends there or a separator follows; "allx" goes to parseList and
    // is refused as not a number.
    if (strncmp(spec, "all", 3) == 0 && (!spec[3] || expSeparator(spec[3]))) {
        memcpy(items, ids, sizeof(int) * size_t(nids));
        n = nids;
    } else {
        n = parseList(spec, ids, nids, items);
    }
    if (n == 0) {
        free(items);
        return -1;
    }
    return expJobQueue(&sJob, items, n) > 0 ? n : -1;
}

int modelExportRun(const char* spec) { return expJobRunQueued(&sJob, modelExportRequestEx(spec, 0)); }

int modelExportStart(const char* spec, int force) {
    const int r = modelExportRequestEx(spec, force);
    if (r <= 0) return -1;
    // Static slots start with job 0, which would read as position 0 being ready; this sets them to
    // -1 before the first feed.
    releaseSlots(nullptr);
    sFightersCopy = copyFile(MODEL_FIGHTERS_FILE, &sFightersLen);
    if (!sFightersCopy) {
        // The request has already queued its fighters, so they must be dropped when the run cannot
        // start.
        expJobDrop(&sJob);
        return -1;
    }
    sFed = 0;
    return expJobStartQueued(&sJob, r);
}

void modelExportPump(int budgetMs) { expJobPump(&sJob, budgetMs); }
int modelExportActive() { return expJobActive(&sJob); }
void modelExportCounts(int* done, int* failed, int* total) { expJobCounts(&sJob, done, failed, total); }
int modelExportBuilt() { return expJobBuilt(&sJob); }
const char* modelExportStatus() { return expJobStatus(&sJob); }
void modelExportShutdown() { expJobShutdown(&sJob); }

// Builds one fighter at once on the calling thread, even if it is current. It is refused while a
// job is busy, as both work on sMan.
int modelExportOne(int fighter) {
    if (!sDataDir[0] || !sHaveIo || expJobBusy(&sJob)) return -1;
    const int r = exportOneIo(&sIo, fighter, 1);
    if (sMan.loaded) expManSave(&sMan, 1);
    return r < 0 ? -1 : 0;
}
