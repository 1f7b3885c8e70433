// The export writer: manifests bound to their files, and expPut, which writes
// one exported file without ever overwriting a file the player changed.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/file_limits.h"
#include "pc/manifest.h"
#include "pc/mod_walk.h"
#include "pc/mods.h"
#include "pc/pfs.h"
#include "pc/plog.h"
#include "pc/port_paths.h"

namespace {

// -1, with the refusal in why where errno cannot say it of the file the
// caller names: something not a file at the .tmp, or a pipe, a device or a
// socket at that file itself (a folder there is its EISDIR).
int refusedAt(const char* file, bool tmp, const char* refused, char* why, size_t cap) {
    const int err = errno;
    if (portNotFile(file, nullptr, 0) && (tmp || err != EISDIR) && why && cap) snprintf(why, cap, "%s", refused);
    errno = err;
    return -1;
}

// A write of file that failed, said with the refusal in why, else with errno's reason.
void writeFault(const char* channel, const char* file, const char* why) {
    if (why[0]) expWriteFault(channel, 0, "cannot write %s", why);
    else expWriteFault(channel, errno, "cannot write %s", file);
}

}  // namespace

int tdMakeDirs(const char* path) { return path && portMkdirs(path) && portIsDir(path) ? 0 : -1; }

int tdWriteFileAtomic(const char* path, const void* bytes, size_t len, char* why, size_t cap) {
    if (why && cap) why[0] = 0;
    char tmp[1600], refused[1700];
    int n = snprintf(tmp, sizeof tmp, "%s.tmp", path ? path : "");
    if (!path || n < 0 || (size_t)n >= sizeof tmp) return -1;
    int fd = portCreateTemp(tmp, refused, sizeof refused);
    if (fd < 0) return refusedAt(tmp, true, refused, why, cap);
    const uint8_t* p = (const uint8_t*)bytes;
    size_t done = 0;
    bool ok = true;
    while (ok && done < len) {
        ssize_t w = write(fd, p + done, len - done);
        if (w <= 0) ok = false;
        else done += (size_t)w;
    }
    if (close(fd) != 0) ok = false;
    if (ok && portReplaceFile(tmp, path, refused, sizeof refused) == 0) return 0;
    const int err = errno;
    unlink(tmp);
    errno = err;
    return ok ? refusedAt(path, false, refused, why, cap) : -1;
}

int expFileExists(const char* path) {
    const int fd = portOpenFile(path, nullptr, 0);
    if (fd < 0) return 0;
    close(fd);
    return 1;
}

namespace {

// One export's failed writes and reads, by channel: how many of each, and
// the reason last said of a write.
struct FaultRun {
    char channel[32];
    int count;
    int err;
    int reads;
};

struct Faults {
    std::mutex m;
    FaultRun runs[16];
} gFaults;

// Under the lock: the channel's run, a free one, or null when all are taken
// (its faults are then all said).
FaultRun* faultRun(const char* channel) {
    FaultRun* spare = nullptr;
    for (FaultRun& r : gFaults.runs) {
        if (r.channel[0] && strcmp(r.channel, channel) == 0) return &r;
        if (!r.channel[0] && !spare) spare = &r;
    }
    if (spare) {
        *spare = FaultRun{};
        snprintf(spare->channel, sizeof spare->channel, "%s", channel);
    }
    return spare;
}

void endRun(FaultRun& r) {
    if (r.count > EXP_FAULTS_SHOWN)
        plogLine(r.channel, "... and %d more files could not be written\n", r.count - EXP_FAULTS_SHOWN);
    if (r.reads > EXP_FAULTS_SHOWN)
        plogLine(r.channel, "... and %d more files could not be read from the disc\n", r.reads - EXP_FAULTS_SHOWN);
    r = FaultRun{};
}

// Says one failed write (read false) or read of the channel's run, unless
// the run has said EXP_FAULTS_SHOWN of that kind already.
void sayFault(const char* channel, bool read, int err, const char* fmt, va_list ap) {
    std::lock_guard<std::mutex> hold(gFaults.m);
    FaultRun* r = channel && channel[0] ? faultRun(channel) : nullptr;
    if (r && ++(read ? r->reads : r->count) > EXP_FAULTS_SHOWN) return;
    char what[1600];
    vsnprintf(what, sizeof what, fmt, ap);
    // 0: the reason was said where the write failed.
    if (!err || (r && r->err == err)) {
        plogLine(channel, "%s\n", what);
        return;
    }
    if (r) r->err = err;
    plogLine(channel, "%s: %s\n", what, strerror(err));
}

}  // namespace

void expWriteFault(const char* channel, int err, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    sayFault(channel, false, err, fmt, ap);
    va_end(ap);
}

void expReadFault(const char* channel, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    sayFault(channel, true, 0, fmt, ap);
    va_end(ap);
}

void expWriteFaultsEnd(const char* channel) {
    std::lock_guard<std::mutex> hold(gFaults.m);
    for (FaultRun& r : gFaults.runs)
        if (r.channel[0] && (!channel || strcmp(r.channel, channel) == 0)) endRun(r);
}

namespace {
char gDiscOverride[17];
bool gHasOverride = false;
char gDiscHex[17];
}  // namespace

const char* expDiscHex() {
    if (gHasOverride) return gDiscOverride;
    if (!pfsDiscIsOpen()) return "";
    tdHashHex(pfsDiscHash(1), gDiscHex);
    return gDiscHex;
}

void expDiscOverride(const char* hex) {
    gHasOverride = hex != nullptr;
    snprintf(gDiscOverride, sizeof gDiscOverride, "%s", hex ? hex : "");
}

void expManInit(TdManifest* m, const char* topic) {
    tdManifestFree(m);
    snprintf(m->topic, sizeof m->topic, "%s", topic ? topic : "");
    snprintf(m->disc, sizeof m->disc, "%s", expDiscHex());
}

int expManRead(const char* channel, const char* path, TdManifest* m) {
    tdManifestFree(m);
    uint8_t* text = nullptr;
    size_t len = 0;
    char err[160];
    const int got = fileReadWhole(path, FILE_JSON, &text, &len, err, sizeof err);
    if (got < 0 && errno == EFBIG)
        plogLine(channel, "manifest %s refused: %s; regenerating (edited files are kept)\n", path, err);
    if (got <= 0) return 0;
    int rc = tdManifestParse((const char*)text, len, m, err, sizeof err);
    free(text);
    if (rc == 0) return 1;
    plogLine(channel, "manifest is not asset-manifest-v1 (%s); regenerating (edited files are kept)\n", err);
    return 0;
}

// A manifest that already says the same stays untouched: a start with
// nothing new writes nothing.
int expManWrite(const char* channel, const char* path, const TdManifest* m) {
    char* text = tdManifestFormat(m);
    uint8_t* was = nullptr;
    size_t wasLen = 0;
    const bool same =
        text && fileReadWhole(path, FILE_JSON, &was, &wasLen, nullptr, 0) > 0 && wasLen == strlen(text) &&
        memcmp(was, text, wasLen) == 0;
    free(was);
    char why[1700] = "";
    int rc = same ? 0 : text && portMkdirsFor(path) ? tdWriteFileAtomic(path, text, strlen(text), why, sizeof why) : -1;
    if (!text) errno = ENOMEM;
    free(text);
    if (rc != 0) writeFault(channel, path, why);
    return rc;
}

int expManLoad(const char* channel, const char* path, const char* topic, TdManifest* m) {
    int dirty = 0;
    if (expManRead(channel, path, m)) {
        const char* disc = expDiscHex();
        if (disc[0] && strcmp(disc, m->disc) != 0) {
            tdKvFree(&m->exporter);
            snprintf(m->disc, sizeof m->disc, "%s", disc);
            dirty = 1;
        }
    } else {
        expManInit(m, topic);
    }
    snprintf(m->topic, sizeof m->topic, "%s", topic ? topic : "");
    return dirty;
}

void expManOpen(ExpManifest* em, const char* channel, const char* path, const char* topic) {
    *em = ExpManifest{};
    em->channel = channel;
    em->loaded = 1;
    const size_t n = strlen(path);
    if (n >= sizeof em->path) {
        // A cut path would name another file: the export runs on with an
        // empty manifest and its save fails.
        plogLine(channel, "path too long (%zu bytes): %.200s...: its manifest is not read or written\n", n, path);
        expManInit(&em->man, topic);
        return;
    }
    memcpy(em->path, path, n + 1);
    em->dirty = expManLoad(channel, em->path, topic, &em->man);
}

int expManSave(ExpManifest* em, int onlyIfDirty) {
    if (!em->loaded || (onlyIfDirty && !em->dirty)) return 0;
    if (!em->path[0]) return -1;
    if (expManWrite(em->channel, em->path, &em->man) != 0) return -1;
    em->dirty = 0;
    return 0;
}

void expManSet(ExpManifest* em, const char* path, const char* hash) {
    const char* was = tdManifestFind(&em->man, path);
    if (was && strcmp(was, hash) == 0) return;
    if (tdManifestSet(&em->man, path, hash) == 0) em->dirty = 1;
}

int expManIsCurrent(const ExpManifest* em, const char* exporterKey, int version) {
    const char* v = tdKvFind(&em->man.exporter, exporterKey);
    char want[16];
    snprintf(want, sizeof want, "%d", version);
    return v && strcmp(v, want) == 0;
}

void expManMark(ExpManifest* em, const char* exporterKey, int version) {
    if (expManIsCurrent(em, exporterKey, version)) return;
    char v[16];
    snprintf(v, sizeof v, "%d", version);
    if (tdKvSet(&em->man.exporter, exporterKey, v) == 0) em->dirty = 1;
}

void expManUnmark(ExpManifest* em, const char* exporterKey) {
    if (tdKvRemove(&em->man.exporter, exporterKey)) em->dirty = 1;
}

int expManInputIs(const ExpManifest* em, const char* name, uint64_t key) {
    char want[17];
    tdHashHex(key, want);
    const char* v = tdKvFind(&em->man.inputs, name);
    return v && strcmp(v, want) == 0;
}

void expManInputSet(ExpManifest* em, const char* name, uint64_t key) {
    if (expManInputIs(em, name, key)) return;
    char v[17];
    tdHashHex(key, v);
    if (tdKvSet(&em->man.inputs, name, v) == 0) em->dirty = 1;
}

uint64_t expStampFile(uint64_t h, const char* path) {
    struct stat st;
    int64_t v[4] = {};
    if (path && stat(path, &st) == 0)
        v[0] = 1, v[1] = (int64_t)st.st_size, v[2] = (int64_t)st.st_mtim.tv_sec, v[3] = (int64_t)st.st_mtim.tv_nsec;
    uint8_t b[sizeof v];
    for (size_t i = 0; i < sizeof b; i++) b[i] = (uint8_t)((uint64_t)v[i / 8] >> (8 * (i % 8)));
    return tdHashUpdate(h, b, sizeof b);
}

namespace {

int stampVisit(void* ctx, const ModWalkEntry& e) {
    if (e.dir) return MW_ENTER;
    uint64_t* h = (uint64_t*)ctx;
    *h = expStampFile(tdHashUpdate(*h, e.rel.c_str(), e.rel.size() + 1), e.path.c_str());
    return MW_PASS;
}

}  // namespace

uint64_t expStampTree(uint64_t h, const char* root, const char* dir) {
    // As deep as a data folder's tree goes; the walk reads each folder once.
    ModWalk w = {root, nullptr, 32, 0, stampVisit, &h, {}};
    if (dir) modWalkRun(&w, dir);
    return h;
}

void expManFree(ExpManifest* em) {
    if (em->loaded) tdManifestFree(&em->man);
    em->loaded = 0;
    em->dirty = 0;
}

void expManCarry(TdManifest* next, const TdManifest* old) {
    // Sized once: the old entries are mostly the ones a current tree carries.
    tdManifestReserve(next, next->fileCount + old->fileCount);
    for (int i = 0; i < old->fileCount; i++)
        if (!tdManifestFind(next, old->files[i].path)) tdManifestSet(next, old->files[i].path, old->files[i].hash);
    for (int i = 0; i < old->names.count; i++)
        if (!tdKvFind(&next->names, old->names.items[i].key))
            tdKvSet(&next->names, old->names.items[i].key, old->names.items[i].value);
}

void expSinkInPlace(ExpSink* sink, const char* channel, const char* folder, ExpManifest* em, ExpStats* stats) {
    *sink = ExpSink{channel, folder, &em->man, &em->man, &em->dirty, 0, stats};
}

const char* expPathRefusal(const char* rel) {
    static const char kNotPlain[] = "not a plain relative path";
    if (!rel || !rel[0] || !assetRelStaysInside(rel)) return kNotPlain;
    // Beyond the shared rule: the manifest records the path unescaped, and must read it back.
    for (const char* p = rel; *p; p++)
        if ((uint8_t)*p < 0x20 || *p == '\\' || *p == '"' || *p == 0x7f) return kNotPlain;
    return strlen(rel) > TD_MAN_PATH_MAX ? "path too long" : nullptr;
}

namespace {

void record(const ExpSink* s, const char* rel, const char* hash) {
    const char* was = tdManifestFind(s->next, rel);
    if (was && strcmp(was, hash) == 0) return;
    if (tdManifestSet(s->next, rel, hash) == 0 && s->dirty) *s->dirty = 1;
}

}  // namespace

namespace {

// The new content of an export: in memory, or already written to a part file
// beside the target (the large raw copies), with its hash and length.
struct PutSource {
    const void* bytes;
    const char* part;
    uint64_t hash;
    size_t len;
};

// The kind of file an export writes at rel, by its name (file_limits.h), or
// -1 for one of no kind (a sound, a model's buffer).
int exportKind(const char* rel) {
    const char* dot = strrchr(rel, '.');
    if (dot && strcasecmp(dot, ".json") == 0) return FILE_JSON;
    if (dot && strcasecmp(dot, ".png") == 0) return FILE_PICTURE;
    return -1;
}

// The file at target, read in pieces, never whole (a raw copy is as large as
// the disc's largest file, and what the player put there may be larger
// still): 1 when it was read, with its hash in *hash and whether it holds
// exactly src's bytes in *same; 0 when nothing is there or it cannot be
// read; -1, unread, when it is larger than any file of its kind the export
// writes, so that it can only be the player's.
int current(const char* target, const char* rel, const PutSource& src, uint64_t* hash, bool* same) {
    FILE* f = portOpenFileStream(target, nullptr, 0);
    if (!f) return 0;
    struct stat st;
    const int kind = src.part ? -1 : exportKind(rel);
    if (kind >= 0 && fstat(fileno(f), &st) == 0 && (uint64_t)st.st_size > fileLimit(kind)) {
        fclose(f);
        return -1;
    }
    FILE* part = src.part ? fopen(src.part, "rb") : nullptr;
    static thread_local uint8_t block[1 << 16], other[1 << 16];
    uint64_t h = tdHash(nullptr, 0);
    size_t at = 0;
    bool eq = !src.part || part;
    for (size_t got; (got = fread(block, 1, sizeof block, f)) > 0; at += got) {
        h = tdHashUpdate(h, block, got);
        eq = eq && at + got <= src.len &&
             (part ? fread(other, 1, got, part) == got && memcmp(block, other, got) == 0
                   : memcmp(block, (const uint8_t*)src.bytes + at, got) == 0);
    }
    const bool read = !ferror(f);
    fclose(f);
    if (part) fclose(part);
    *hash = h;
    *same = eq && at == src.len;
    return read ? 1 : 0;
}

int writeTo(const char* path, const PutSource& src, char* why, size_t cap) {
    if (!src.part) return tdWriteFileAtomic(path, src.bytes, src.len, why, cap);
    char refused[1700];
    if (why && cap) why[0] = 0;
    return portReplaceFile(src.part, path, refused, sizeof refused) == 0 ? 0 : refusedAt(path, false, refused, why, cap);
}

int put(const ExpSink* s, const char* rel, const PutSource& src) {
    if (const char* why = expPathRefusal(rel)) {
        plogLine(s->channel, "refused to write %s: %s\n", rel ? rel : "(null)", why);
        return -1;
    }
    const char* recorded = s->old ? tdManifestFind(s->old, rel) : nullptr;
    char h[TD_MAN_HASH_MAX + 1] = "";
    if (recorded) snprintf(h, sizeof h, "%s", recorded);
    char target[1500];
    int tn = snprintf(target, sizeof target, "%s/%s", s->folder, rel);
    if (tn < 0 || (size_t)tn >= sizeof target) {
        plogLine(s->channel, "path too long: %s\n", rel);
        return -1;
    }
    char n[17];
    tdHashHex(src.hash, n);
    const size_t len = src.len;
    uint64_t curHash = 0;
    bool same = false;
    int action = TD_X_WRITE;
    if (const int there = current(target, rel, src, &curHash, &same)) {
        char c[17];
        tdHashHex(curHash, c);
        action = tdExtractAction(s->sameRun, there < 0 ? TD_FILE_EDITED : tdFileState(1, h[0] ? h : nullptr, c));
        if (action == TD_X_SKIP || same) {
            if (s->stats) s->stats->kept++;
            record(s, rel, action == TD_X_SKIP ? h : n);
            if (src.part) unlink(src.part);
            return 0;
        }
    }
    if (!portMkdirsFor(target)) {
        expWriteFault(s->channel, errno, "cannot create the folder of %s", target);
        return -1;
    }
    char why[1700];
    if (action == TD_X_WRITE) {
        if (writeTo(target, src, why, sizeof why) != 0) {
            writeFault(s->channel, target, why);
            return -1;
        }
        if (s->stats) {
            s->stats->written++;
            s->stats->bytes += (long long)len;
        }
        record(s, rel, n);
        return 0;
    }
    char side[1510];
    snprintf(side, sizeof side, "%s.new", target);
    int rc = writeTo(side, src, why, sizeof why);
    if (rc != 0) {
        writeFault(s->channel, side, why);
    } else {
        if (s->stats) s->stats->newFiles++;
        plogLine(s->channel, "%s was edited, kept; the new version is %s.new\n", rel, rel);
    }
    if (h[0]) record(s, rel, h);
    return rc;
}

}  // namespace

int expPut(const ExpSink* s, const char* rel, const void* bytes, size_t len) {
    return put(s, rel, PutSource{bytes, nullptr, tdHash(bytes, len), len});
}

int expPutPart(const ExpSink* s, const char* rel, const char* part, uint64_t hash, size_t len) {
    const int rc = put(s, rel, PutSource{nullptr, part, hash, len});
    if (rc != 0 && part) unlink(part);
    return rc;
}
