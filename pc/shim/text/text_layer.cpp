// The text layer's start: sizing the disc's text files, the identity of the
// disc text and the overlay, and the extraction into the data folder.
#include "pc/text_layer.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "pc/file_limits.h"
#include "pc/manifest.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "pc/text_doc.h"
#include "pc/text_layer_state.h"
#include "pc/text_numbering.h"
#include "pc/text_settings.h"

// The state shared with the serving half of the text layer: disc access, file sizes, folders, the
// manifest and the built files.
TdLayer gTd;

// Monotonic time, so durations stay right when the wall clock is changed. The value is good for
// differences, not as a date.
double tdNow() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

// Returns 0 with a malloc'ed buffer the caller frees, or -1 with *out null. It depends on
// sizeTextFiles having filled the sizes, as a size of -1 refuses the read.
int tdReadDiscFile(int32_t file, uint8_t** out, size_t* outLen) {
    *out = nullptr;
    if (outLen) *outLen = 0;
    if (!gTd.hasDisc || file < 1 || file > TD_FILE_MAX || gTd.sizes[file] < 0) return -1;
    int32_t sector = 0, count = 0;
    if (!gTd.disc.locate(gTd.disc.ctx, file, &sector, &count)) return -1;
    size_t size = (size_t)gTd.sizes[file];
    // The located extent must hold the whole size, or the loop would read sectors of whatever
    // follows.
    if ((int64_t)count * 2048 < (int64_t)size) return -1;
    // Whole sectors are read, so the last one may run past size: 5000 bytes take three sectors,
    // 6144 bytes, and the buffer has 7048. The caller is still told 5000.
    uint8_t* buf = (uint8_t*)malloc(size + 2048);
    if (!buf) return -1;
    for (size_t at = 0; at < size; at += 2048) {
        if (!gTd.disc.readSector(gTd.disc.ctx, sector + (int32_t)(at / 2048), buf + at)) {
            free(buf);
            return -1;
        }
    }
    *out = buf;
    if (outLen) *outLen = size;
    return 0;
}

void tdLowerName(int lang, int k, char* out, size_t cap) {
    char name[32];
    tdFileName(lang, k, name, sizeof name);
    size_t n = strlen(name);
    if (n > 4) n -= 4;  // without ".BIN"
    snprintf(out, cap, "%.*s", (int)n, name);
    for (char* p = out; *p; p++) *p = (char)tolower((unsigned char)*p);
}

// Path relative to the text folder, also the key under which the manifest knows the file. Returns
// -1 when it does not fit in cap.
int tdRelPath(int lang, int k, char* out, size_t cap) {
    char lower[32];
    tdLowerName(lang, k, lower, sizeof lower);
    int n = snprintf(out, cap, "%s/%s.json", tdLangDir(lang), lower);
    return n > 0 && (size_t)n < cap ? 0 : -1;
}

int tdOverlayPath(int k, char* out, size_t cap) {
    if (!gTd.hasL10n) return -1;
    int n = snprintf(out, cap, "%s/SS%s.json", gTd.l10n, tdFileBase(k));
    return n > 0 && (size_t)n < cap ? 0 : -1;
}

// Returns a positive value with bytes to free, 0 when there is no overlay to read, or a negative
// value with the path and the fault in why.
int tdReadOverlay(int k, uint8_t** out, size_t* len, char* why, size_t cap) {
    char path[TD_PATH_MAX + 32], fault[160];
    *out = nullptr;
    if (tdOverlayPath(k, path, sizeof path) != 0) return 0;
    const int got = fileReadWhole(path, FILE_JSON, out, len, fault, sizeof fault);
    if (got < 0 && why && cap) snprintf(why, cap, "%s: %s", path, fault);
    return got;
}

namespace {

// Fills gTd.sizes from the disc directories and succeeds when the files of all disc languages were
// found. tdReadDiscFile refuses everything until this has run.
bool sizeTextFiles() {
    for (int i = 0; i <= TD_FILE_MAX; i++) gTd.sizes[i] = -1;
    if (!pfsDiscIsOpen()) return false;
    int known = 0;
    for (int lang = 0; lang < TD_DISC_LANG_COUNT; lang++)
        for (int k = 0; k < TD_BASE_COUNT; k++) {
            char name[32], path[160];
            tdFileName(lang, k, name, sizeof name);
            snprintf(path, sizeof path, "AAA/DAT/COUNTRY/%s/%s", tdDiscDir(lang), name);
            const PfsFile* f = pfsFindPath(path);
            int n = tdIndexOf(lang, k);
            int32_t sector = 0, count = 0;
            // The file is reached in two ways, by path and by number; a size is accepted when both
            // lead to the same sector, so it cannot be paired with another file's data.
            if (!f || !gTd.disc.locate(gTd.disc.ctx, n, &sector, &count) || (uint32_t)sector != f->lba) continue;
            gTd.sizes[n] = (int32_t)f->size;
            known++;
        }
    return known == TD_DISC_LANG_COUNT * TD_BASE_COUNT;
}

// Identity of the disc's text: the disc hash extended with the first file of each language rather
// than all of them. Files that cannot be read are left out of the hash.
void discTextHex(char out[17]) {
    uint64_t h = pfsDiscHash(0);
    for (int lang = 0; lang < TD_DISC_LANG_COUNT; lang++) {
        uint8_t* bytes;
        size_t len;
        if (tdReadDiscFile(tdIndexOf(lang, 0), &bytes, &len) != 0) continue;
        h = tdHashUpdate(h, bytes, len);
        free(bytes);
    }
    tdHashHex(h, out);
}

// Identity of the overlay. Base names are hashed along with the contents, so moving a text from
// one file to another changes the result; without overlay files it is "none".
void overlayHex(char out[17]) {
    uint64_t h = PFS_FNV_BASIS;
    bool any = false;
    for (int k = 0; k < TD_BASE_COUNT; k++) {
        uint8_t* bytes;
        size_t len;
        if (tdReadOverlay(k, &bytes, &len, nullptr, 0) <= 0) continue;
        h = tdHashUpdate(h, tdFileBase(k), 6);
        h = tdHashUpdate(h, bytes, len);
        free(bytes);
        any = true;
    }
    // Reflow changes the es-419 output as well, so its settings belong to the identity: a new
    // layout leads to a new extraction.
    if (any && tdReflowActive()) {
        uint64_t lh = tdReflowHash();
        uint8_t le[8];
        // Written low byte first, so the hash does not depend on the machine's byte order.
        for (int i = 0; i < 8; i++) le[i] = (uint8_t)(lh >> (8 * i));
        h = tdHashUpdate(h, "reflow", 6);
        h = tdHashUpdate(h, le, 8);
    }
    if (any) tdHashHex(h, out);
    else snprintf(out, 17, "none");
}

void configureReflow() {
    // Reflow starts off, and each early return below leaves it that way.
    tdReflowOff();
    tdResolveTalkBoxWidth(nullptr);
    if (!gTd.hasL10n) return;
    const char* env = getenv("QZK_TEXT_REFLOW");
    if (env && env[0] == '0') {
        fprintf(stderr, "text: reflow off (QZK_TEXT_REFLOW=0)\n");
        return;
    }
    char path[TD_PATH_MAX + 32];
    // The layout lies beside the overlay folder, not in it.
    snprintf(path, sizeof path, "%s/../layout.json", gTd.l10n);
    uint8_t* json;
    size_t len;
    char why[160];
    const int got = fileReadWhole(path, FILE_JSON, &json, &len, why, sizeof why);
    if (got <= 0) {
        if (got < 0) fprintf(stderr, "text: %s refused: %s; no reflow\n", path, why);
        else fprintf(stderr, "text: no layout.json beside the overlay; no reflow\n");
        return;
    }
    if (tdReflowConfigure((const char*)json, len, tdReflowMetricsOverride()) == 0)
        fprintf(stderr, "text: reflow budgets from %s (%d file rules)\n", path, tdReflowLayout()->count);
    free(json);
}

// Running totals of one extraction. A disc read failure counts in both failed and unread; other
// failures count in failed alone.
struct Extract {
    ExpSink sink;
    ExpStats stats;
    int failed;
    int unread;  // files the disc failed to give
};

void putDoc(Extract* x, const TcDoc* doc, int lang, int k) {
    char name[32], rel[64];
    tdFileName(lang, k, name, sizeof name);
    tdRelPath(lang, k, rel, sizeof rel);
    char* json = tcDocToJson(doc, name);
    // Failures are counted and the extraction goes on, so one bad file does not hold back the
    // rest. The free also covers a null json.
    if (!json || expPut(&x->sink, rel, json, strlen(json)) != 0) x->failed++;
    free(json);
}

// The Spanish document merged with the overlay of k (and re-flowed), written
// as the es-419 document.
void putEs419(Extract* x, TcDoc* spa, const TcDoc* ref, int k) {
    // Changes spa in place, so the plain Spanish document must have been written before this is
    // called.
    uint8_t* text;
    size_t len;
    char why[TD_PATH_MAX + 200];
    const char* base = tdFileBase(k);
    const int got = tdReadOverlay(k, &text, &len, why, sizeof why);
    if (got <= 0) {
        if (got < 0) fprintf(stderr, "text: overlay %s refused: %s\n", base, why);
        // An overlay file that is absent is normal and adds nothing; one that was refused adds one
        // failure.
        x->failed += got < 0;
        return;
    }
    TcJson json{};
    char err[300];
    bool ok = tcJsonParse((const char*)text, len, &json, err, sizeof err) == 0;
    free(text);
    if (!ok) {
        fprintf(stderr, "text: overlay %s is not valid: %s\n", base, err);
        x->failed++;
        return;
    }
    ok = tcApplyJson(spa, &json, err, sizeof err) == 0;
    tcJsonFree(&json);
    if (!ok) {
        fprintf(stderr, "text: overlay %s does not apply: %s\n", base, err);
        x->failed++;
        return;
    }
    const TrFileRule* rule = tdReflowActive() ? trLayoutFind(tdReflowLayout(), base) : nullptr;
    // Reflow needs both a rule for this file and the untouched Spanish document to compare with. A
    // failure here is logged without counting as a failed file.
    if (ref && rule) {
        char label[40];
        snprintf(label, sizeof label, "es-419/SS%s.BIN", base);
        if (trReflowDoc(spa, ref, tdReflowOptions(), rule, label, nullptr, err, sizeof err) != 0)
            fprintf(stderr, "text: reflow of %s failed (%s); written as merged\n", label, err);
    }
    putDoc(x, spa, TD_LANG_ES419, k);
}

// Writes file k in each disc language, then the es-419 document derived from the Spanish one. Both
// documents start zeroed, so the frees at the end also run when Spanish could not be read or
// parsed.
void extractBase(Extract* x, int k) {
    TcDoc spa{}, ref{};
    bool haveSpa = false, haveRef = false;
    for (int lang = 0; lang < TD_DISC_LANG_COUNT; lang++) {
        char name[32];
        tdFileName(lang, k, name, sizeof name);
        uint8_t* bytes;
        size_t len;
        if (tdReadDiscFile(tdIndexOf(lang, k), &bytes, &len) != 0) {
            expReadFault(kLogText, "cannot read %s from the disc", name);
            x->failed++;
            x->unread++;
            continue;
        }
        TcDoc doc{};
        char err[300];
        if (tcDocParse(bytes, len, &doc, err, sizeof err) != 0) {
            fprintf(stderr, "text: %s is not a lang file: %s\n", name, err);
            x->failed++;
            free(bytes);
            continue;
        }
        // Spanish is the last disc language.
        bool spanish = lang == TD_DISC_LANG_COUNT - 1;
        // A second parse of the same bytes, because the merge will alter spa; it has to happen
        // before the bytes are freed.
        if (spanish && tdReflowActive()) haveRef = tcDocParse(bytes, len, &ref, nullptr, 0) == 0;
        free(bytes);
        putDoc(x, &doc, lang, k);
        if (spanish) {
            // Ownership passes to spa by this plain struct copy, which is why doc is freed just
            // for the other languages.
            spa = doc;
            haveSpa = true;
        } else {
            tcDocFree(&doc);
        }
    }
    if (haveSpa) putEs419(x, &spa, haveRef ? &ref : nullptr, k);
    tcDocFree(&spa);
    tcDocFree(&ref);
}

}  // namespace

// Starts the layer afresh and extracts the texts when the data folder is out of date. Returns the
// number of files written, 0 when there was nothing to do or the folder is not writable, and -1
// without a disc, when sizing failed or when a file failed.
int tdStart(const TdDisc* disc, const char* dataDir, const char* l10nDir) {
    double t0 = tdNow();
    // Clears the previous start, including its disc and folders, so this must come before anything
    // is set.
    tdShutdown();
    if (disc && disc->readSector && disc->locate) {
        gTd.disc = *disc;
        gTd.hasDisc = true;
    }
    tdSetDataDir(dataDir);
    if (l10nDir && l10nDir[0]) {
        if (strlen(l10nDir) < TD_PATH_MAX && portIsDir(l10nDir)) {
            snprintf(gTd.l10n, sizeof gTd.l10n, "%s", l10nDir);
            gTd.hasL10n = true;
        } else {
            fprintf(stderr, "text: overlay folder %s not found, es-419 is not available\n", l10nDir);
        }
    }
    // Needs the overlay folder set above, and must precede overlayHex, which hashes the reflow
    // settings.
    configureReflow();
    if (!gTd.hasDisc) return -1;
    if (!sizeTextFiles()) {
        fprintf(stderr, "text: could not size the text files from the disc directories; text data off\n");
        gTd.hasData = gTd.hasL10n = false;
        return -1;
    }
    if (!gTd.hasData) return 0;
    char discText[17], overlay[17], path[TD_PATH_MAX + 32], tree[TD_PATH_MAX + 8];
    // Both hashes read files, the first through the sizes filled just above.
    discTextHex(discText);
    overlayHex(overlay);
    TdManifest next{}, old{};
    expManInit(&next, "text");
    tdKvSet(&next.exporter, "text", "2");
    tdKvSet(&next.inputs, "disc-text", discText);
    tdKvSet(&next.inputs, "overlay", overlay);
    snprintf(tree, sizeof tree, "%s/text", gTd.data);
    snprintf(path, sizeof path, "%s/text/manifest.json", gTd.data);
    bool haveOld = expManRead("text", path, &old);
    // A data folder this run may not write keeps what it holds: the player's
    // edited texts are told from the exported ones by the last manifest.
    if (!portDataWritable()) {
        tdManifestFree(&next);
        // The old manifest moves into gTd, where dataState needs it to tell edited files from
        // exported ones; tdShutdown frees it.
        gTd.man = old;
        return 0;
    }
    // The folder must still exist too, so deleting it brings the files back even though the inputs
    // are unchanged.
    if (haveOld && tdManifestSameRun(&old, &next) && portIsDir(tree)) {
        fprintf(stderr, "text: data folder %s is current (same run), %d files, %.3f s\n", gTd.data, old.fileCount,
                tdNow() - t0);
        tdManifestFree(&next);
        gTd.man = old;
        return 0;
    }
    Extract x{};
    // The sink points at x.stats, next and old, so these must stay in place until the extraction
    // ends.
    x.sink = ExpSink{"text", tree, &old, &next, nullptr, 0, &x.stats};
    for (int k = 0; k < TD_BASE_COUNT; k++) extractBase(&x, k);
    // A run the disc failed is not the run it was asked for: without its
    // mark the next start extracts again what this one could not read.
    if (x.unread) tdKvRemove(&next.exporter, "text");
    // Has to run before old is freed and before next is written.
    expManCarry(&next, &old);
    tdManifestFree(&old);
    if (expManWrite("text", path, &next) != 0) x.failed++;
    expWriteFaultsEnd(kLogText);
    gTd.man = next;
    fprintf(stderr, "text: extracted %d files (%d kept, %d new beside edited, %d failed) into %s/text in %.3f s\n",
            x.stats.written, x.stats.kept, x.stats.newFiles, x.failed, gTd.data, tdNow() - t0);
    // One failure makes the result -1, even though the other files were written.
    return x.failed ? -1 : x.stats.written;
}

// Values other than 1 become 0. Built files are not dropped here; tdOverride notices that a slot's
// variant differs and rebuilds it.
int tdSetVariant(int v) {
    gTd.variant = v == 1 ? 1 : 0;
    return gTd.variant;
}

int tdGetVariant() { return gTd.variant; }

// Looks at the folder on each call, so one removed after the start no longer counts as available.
int tdEs419Available() { return gTd.hasDisc && gTd.hasL10n && portIsDir(gTd.l10n); }

void tdSetDataDir(const char* path) {
    // A path too long for the buffer is refused as a whole, since a cut path could name another
    // folder.
    gTd.hasData = path && path[0] && strlen(path) < TD_PATH_MAX;
    snprintf(gTd.data, sizeof gTd.data, "%s", gTd.hasData ? path : "");
}

int tdTraceEnabled() { return plogOn(kLogText, PLOG_TRACE); }

void tdLogServed(int32_t file, const uint8_t* bytes, int32_t len, const char* label) {
    char hex[17];
    // A null pointer or a length of 0 or less is hashed as empty data.
    tdHashHex(tdHash(bytes, bytes && len > 0 ? (size_t)len : 0), hex);
    plogLine(kLogText, "served idx=%d src=%s bytes=%zu hash=%s\n", file, label ? label : "?",
             (size_t)(len > 0 ? len : 0), hex);
}

// Frees the built files and the manifest before the state is replaced, as their pointers are lost
// with it. The variant, mod access and metrics override were set from outside and are carried
// across.
void tdShutdown() {
    for (int i = 0; i <= TD_FILE_MAX; i++) free(gTd.slots[i].bytes);
    tdManifestFree(&gTd.man);
    int variant = gTd.variant;
    const PfsModAccess* mods = gTd.mods;
    const TrOptions* metrics = gTd.metricsOverride;
    gTd = TdLayer{};
    gTd.variant = variant;
    gTd.mods = mods;
    gTd.metricsOverride = metrics;
    // Zero would pass for the known size of an empty file, so unknown is marked with -1.
    for (int i = 0; i <= TD_FILE_MAX; i++) gTd.sizes[i] = -1;
}
