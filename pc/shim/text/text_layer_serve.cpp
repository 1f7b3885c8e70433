// The text layer while the game runs: each text file the engine reads may be
// rebuilt from a mod's document, the player's edited document or the es-419
// overlay, then extended with appended texts; built files are cached.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "pc/file_limits.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "pc/stage_text.h"
#include "pc/text_codec.h"
#include "pc/text_doc.h"
#include "pc/text_layer_state.h"
#include "pc/text_numbering.h"
#include "pc/text_settings.h"
#include "pc/mod_overrides.h"
#include "pc/mods.h"

namespace {

// The game's own mod list, used while no other access has been set.
const PfsModAccess kRegistry = {modsCount, modsNameOf, modsHotReload, assetModFile};

const PfsModAccess* mods() { return gTd.mods ? gTd.mods : &kRegistry; }

int activeMods() { return mods()->count ? mods()->count() : 0; }

bool regularFile(const char* path, long long* mtime) {
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Nanoseconds: an edit within the same second as the last look must count.
    if (mtime) *mtime = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

// In a pack just the language parts count, so the total matches what a full document can name.
int countEntries(TcDoc* doc) {
    if (!doc->isPack) return doc->lang.count;
    int n = 0;
    for (int p = 0; p < doc->partCount; p++)
        if (doc->parts[p].isLang) n += doc->parts[p].lang.count;
    return n;
}

// A full document names every entry of the file exactly once.
bool checkFullList(TcDoc* doc, const TcJson* json, char* err, size_t errSize) {
    // Equal counts, indexes in range and no duplicates together prove that no entry is left out,
    // so gaps need no search of their own.
    int total = countEntries(doc);
    if (json->count != total) {
        tcErr(err, errSize, "entry count %d differs from the disc's %d", json->count, total);
        return false;
    }
    int parts = doc->isPack ? doc->partCount : 1;
    // Running start of each part in one flat list: parts with 3, 0 and 4 entries give 0, 3, 3, 7,
    // so part 2 index 1 is place 4. The extra element holds the total and keeps the request above
    // zero bytes, for which calloc may return null.
    int* offsets = (int*)calloc((size_t)parts + 1, sizeof(int));
    uint8_t* seen = (uint8_t*)calloc((size_t)total + 1, 1);
    bool ok = offsets && seen;
    if (!ok) tcErr(err, errSize, "out of memory");
    for (int p = 0; ok && p < parts; p++) {
        TcLang* l = tcDocLang(doc, doc->isPack ? p : -1);
        offsets[p + 1] = offsets[p] + (l ? l->count : 0);
    }
    for (int i = 0; ok && i < json->count; i++) {
        const TcJsonString* s = &json->strings[i];
        // In a pack the entry must name a part that holds texts; in a plain file the part must be
        // -1.
        TcLang* l = doc->isPack ? (s->part >= 0 ? tcDocLang(doc, s->part) : nullptr) : (s->part == -1 ? &doc->lang : nullptr);
        if (!l) {
            tcErr(err, errSize, "part=%d index=%d: part does not fit this file", s->part, s->index);
            ok = false;
        } else if (s->index < 0 || s->index >= l->count) {
            tcErr(err, errSize, "part=%d index=%d: index out of range (0..%d)", s->part, s->index, l->count - 1);
            ok = false;
        } else {
            int at = offsets[doc->isPack ? s->part : 0] + s->index;
            if (seen[at]) {
                tcErr(err, errSize, "part=%d index=%d: listed twice", s->part, s->index);
                ok = false;
            }
            seen[at] = 1;
        }
    }
    free(offsets);
    free(seen);
    return ok;
}

}  // namespace

// The pointer is stored, not the struct, so it must stay valid while the layer uses it; null
// brings back the game's own list.
void tdSetModAccess(const PfsModAccess* access) { gTd.mods = access; }
void tdSetReflowMetrics(const TrOptions* metrics) { gTd.metricsOverride = metrics; }
const TrOptions* tdReflowMetricsOverride() { return gTd.metricsOverride; }

// Frees the built file and clears the slot, so the next tdOverride builds it again. Pointers
// handed out earlier for this file are dead afterwards.
void tdForgetBuilt(int32_t file) {
    if (file < 1 || file > TD_FILE_MAX) return;
    TdSlot* s = &gTd.slots[file];
    free(s->bytes);
    *s = TdSlot{};
}

// Lists the mods' documents for one file, stopping at TD_MOD_DOCS_MAX. The three output pointers
// may each be null when the caller does not need them.
int tdModFiles(int lang, int k, char (*paths)[TD_MOD_PATH_MAX], int* modsOf, long long* timeSum) {
    if (timeSum) *timeSum = 0;
    char lower[32], rel[64];
    tdLowerName(lang, k, lower, sizeof lower);
    snprintf(rel, sizeof rel, "%s/%s.json", tdLangDir(lang), lower);
    const PfsModAccess* m = mods();
    int found = 0;
    // Runs from the last mod to the first, so paths[0] belongs to the mod that is tried first.
    for (int i = activeMods() - 1; i >= 0 && found < TD_MOD_DOCS_MAX; i--) {
        char path[TD_MOD_PATH_MAX];
        long long mt = 0;
        if (!m->modFile || !m->modFile(i, "text", rel, path, sizeof path) || !regularFile(path, &mt)) continue;
        if (paths) snprintf(paths[found], TD_MOD_PATH_MAX, "%s", path);
        if (modsOf) modsOf[found] = i;
        // The sum serves as a change mark: with the same set of files, an edit to one moves it.
        if (timeSum) *timeSum += mt;
        found++;
    }
    return found;
}

// Parses the disc file, lays the document's strings over it, reflows where a rule applies and
// builds new bytes. On success returns 0 and the caller frees *out; on failure returns -1 or the
// failing step's code, with the reason in err.
int tdBuildFile(const char* base, const char* label, const uint8_t* disc, size_t discLen, const char* doc,
                size_t docLen, int fullList, uint8_t** out, size_t* outLen, char* err, size_t errSize) {
    *out = nullptr;
    if (outLen) *outLen = 0;
    TcDoc d{};
    TcJson json{};
    if (tcDocParse(disc, discLen, &d, err, errSize) != 0) return -1;
    int rc = -1;
    // The full-list check must come before the strings are applied, as it compares with the disc's
    // own entries.
    if (tcJsonParse(doc, docLen, &json, err, errSize) == 0 && (!fullList || checkFullList(&d, &json, err, errSize)) &&
        tcApplyJson(&d, &json, err, errSize) == 0) {
        rc = 0;
        const TrFileRule* rule = base && tdReflowActive() ? trLayoutFind(tdReflowLayout(), base) : nullptr;
        if (rule) {
            // The disc is parsed again because d already carries the new texts, and reflow needs
            // the original as reference.
            TcDoc ref{};
            rc = tcDocParse(disc, discLen, &ref, err, errSize);
            if (rc == 0)
                rc = trReflowDoc(&d, &ref, tdReflowOptions(), rule, label ? label : base, nullptr, err, errSize);
            tcDocFree(&ref);
        }
        if (rc == 0) {
            size_t n = 0;
            *out = tcDocBuild(&d, &n);
            if (!*out) {
                tcErr(err, errSize, "out of memory");
                rc = -1;
            } else if (outLen) {
                *outLen = n;
            }
        }
    }
    tcJsonFree(&json);
    tcDocFree(&d);
    return rc;
}

int tdBuild(const uint8_t* disc, size_t discLen, const char* doc, size_t docLen, int fullList, uint8_t** out,
            size_t* outLen, char* err, size_t errSize) {
    // Without a base name no layout rule is looked up, so this form builds without reflow.
    return tdBuildFile(nullptr, nullptr, disc, discLen, doc, docLen, fullList, out, outLen, err, errSize);
}

namespace {

// What tdOverride compares to see whether a source appeared, vanished or was edited, without
// reading the documents.
struct Inputs {
    int modExists;
    long long modM;
    int dataExists;
    long long dataM;
};

void dataPath(int lang, int k, char* out, size_t cap) {
    char rel[64];
    tdRelPath(lang, k, rel, sizeof rel);
    snprintf(out, cap, "%s/text/%s", gTd.data, rel);
}

Inputs lookInputs(int lang, int k) {
    Inputs in{};
    // With no path buffer this just counts the documents and sums their times.
    in.modExists = tdModFiles(lang, k, nullptr, nullptr, &in.modM) > 0;
    if (gTd.hasData) {
        char path[TD_PATH_MAX + 96];
        dataPath(lang, k, path, sizeof path);
        in.dataExists = regularFile(path, &in.dataM);
    }
    return in;
}

// Sorts the data folder's document into missing, edited or as exported, by comparing its hash with
// the one the manifest recorded.
int dataState(int lang, int k, int exists) {
    if (!exists) return TD_FILE_MISSING;
    char path[TD_PATH_MAX + 96], rel[64];
    dataPath(lang, k, path, sizeof path);
    tdRelPath(lang, k, rel, sizeof rel);
    uint8_t* bytes;
    size_t len;
    // One that cannot be read counts as the player's, whose read says why.
    if (fileReadWhole(path, FILE_JSON, &bytes, &len, nullptr, 0) <= 0) return TD_FILE_EDITED;
    char hex[17];
    tdHashHex(tdHash(bytes, len), hex);
    free(bytes);
    return tdFileState(1, tdManifestFind(&gTd.man, rel), hex);
}

// A document of a mod or of the data folder, read as every source but the
// overlay is: its bytes (1), none (0: empty) or -1 with why.
int readDoc(const char* path, uint8_t** doc, size_t* len, char* why, size_t cap) {
    return modsReadFile(path, FILE_JSON, doc, len, why, cap);
}

// Indexed by the TD_SRC_ constants, so the order has to follow their values.
const char* kSourceWords[] = {"disc", "mods", "data (edited)", "es-419 merge"};

// One source: 1 when it filled the slot.
bool buildFrom(TdSlot* slot, int32_t n, int lang, int k, const char* docPath, int source) {
    char name[32];
    tdFileName(lang, k, name, sizeof name);
    uint8_t* disc;
    size_t discLen;
    if (tdReadDiscFile(n, &disc, &discLen) != 0) {
        fprintf(stderr, "text: %s: cannot read the disc file; serving the disc\n", name);
        return false;
    }
    uint8_t* doc = nullptr;
    size_t docLen = 0;
    char why[TD_PATH_MAX + 200] = "";
    const int got = source == TD_SRC_ES419 ? tdReadOverlay(k, &doc, &docLen, why, sizeof why)
                                           : readDoc(docPath, &doc, &docLen, why, sizeof why);
    if (got <= 0) {
        if (source == TD_SRC_ES419 && got == 0)
            fprintf(stderr, "text: %s: overlay file missing; serving the Spanish disc file\n", name);
        else if (source == TD_SRC_ES419)
            fprintf(stderr, "text: %s: overlay %s; serving the Spanish disc file\n", name, why);
        else
            fprintf(stderr, "text: %s: cannot read %s%s%s; serving the next source\n", name, docPath, why[0] ? ": " : "",
                    why);
        free(disc);
        return false;
    }
    char label[64], err[300];
    snprintf(label, sizeof label, "%s/%s", tdLangDir(lang), name);
    uint8_t* out;
    size_t outLen;
    // Documents from mods and the data folder must list each entry; the overlay may name a part of
    // them, and the rest stays as on the Spanish disc file.
    int rc = tdBuildFile(tdFileBase(k), label, disc, discLen, (const char*)doc, docLen, source != TD_SRC_ES419, &out,
                         &outLen, err, sizeof err);
    free(disc);
    free(doc);
    if (rc != 0) {
        fprintf(stderr, "text: %s rejected (%s): %.299s\n", name, source == TD_SRC_ES419 ? "overlay" : docPath, err);
        return false;
    }
    // The slot now owns the buffer.
    slot->bytes = out;
    slot->len = outLen;
    if (tdTraceEnabled()) {
        char hex[17];
        tdHashHex(tdHash(out, outLen), hex);
        plogLine(kLogText, "idx=%d %s served from %s (%zu bytes, hash %s)\n", n, name, kSourceWords[source], outLen, hex);
    }
    return true;
}

// Whether a mod's document at docPath builds over the disc's file n, asked
// in silence: why the reader refuses it goes in why (empty where the read
// said its own refusal, or the document is empty).
bool docTakes(int32_t n, int k, const char* docPath, char* why, size_t cap) {
    // Cleared first, so that a disc failure, which returns without a reason, does not leave an old
    // message for the caller to print.
    why[0] = 0;
    uint8_t* disc = nullptr;
    size_t discLen = 0;
    if (tdReadDiscFile(n, &disc, &discLen) != 0) return false;
    uint8_t* doc = nullptr;
    uint8_t* out = nullptr;
    size_t docLen = 0, outLen = 0;
    // The build runs when the read gave bytes. The pointers start null, so the frees below hold
    // for each outcome.
    const bool took = readDoc(docPath, &doc, &docLen, why, cap) > 0 &&
                      tdBuildFile(tdFileBase(k), nullptr, disc, discLen, (const char*)doc, docLen, 1, &out, &outLen,
                                  why, cap) == 0;
    free(out);
    free(doc);
    free(disc);
    return took;
}

// Fills the slot from the first source that builds, in the order tdSourceOrder gives, and records
// the inputs seen so that a later look can tell whether they changed.
void rebuild(TdSlot* slot, int32_t n, int lang, int k, bool es419, double now) {
    free(slot->bytes);
    slot->bytes = nullptr;
    slot->len = 0;
    char (*paths)[TD_MOD_PATH_MAX] = (char (*)[TD_MOD_PATH_MAX])malloc(sizeof(char[TD_MOD_DOCS_MAX][TD_MOD_PATH_MAX]));
    long long modM = 0;
    int modsOf[TD_MOD_DOCS_MAX];
    // Without memory for the paths no mod is considered, and the other sources still get their
    // turn.
    int found = paths ? tdModFiles(lang, k, paths, modsOf, &modM) : 0;
    Inputs in = lookInputs(lang, k);
    slot->modExists = found > 0;
    // The times are taken before the documents are read, so an edit made during the build still
    // shows up as a change at the next look.
    slot->modM = modM;
    slot->dataExists = in.dataExists;
    slot->dataM = in.dataM;
    int order[3];
    int count = tdSourceOrder(found > 0, dataState(lang, k, in.dataExists), es419 && gTd.hasL10n, order);
    bool built = false;
    // A rejected source is not the end: a faulty mod document gives way to the next mod, then to
    // the next source.
    for (int i = 0; i < count && !built; i++) {
        if (order[i] == TD_SRC_MOD) {
            for (int m = 0; m < found && !built; m++) {
                built = buildFrom(slot, n, lang, k, paths[m], TD_SRC_MOD);
                // The mods before the one taken, whose document would build
                // as well, lose to it.
                char lower[32], what[64];
                tdLowerName(lang, k, lower, sizeof lower);
                snprintf(what, sizeof what, "text/%s/%s.json", tdLangDir(lang), lower);
                char why[TD_PATH_MAX + 200];
                // Runs once a mod has been taken. The later paths belong to mods earlier in the
                // list, and one whose document would not build is not reported as overridden.
                for (int lost = m + 1; built && lost < found; lost++)
                    if (docTakes(n, k, paths[lost], why, sizeof why)) modsOverride(what, modsOf[lost], modsOf[m]);
            }
        } else if (order[i] == TD_SRC_DATA) {
            char path[TD_PATH_MAX + 96];
            dataPath(lang, k, path, sizeof path);
            built = buildFrom(slot, n, lang, k, path, TD_SRC_DATA);
        } else {
            built = buildFrom(slot, n, lang, k, nullptr, TD_SRC_ES419);
        }
    }
    free(paths);
    // Comes after the choice of source and runs even when none was built, when bytes is still
    // null.
    tdAddAppendedTexts(n, lang, k, &slot->bytes, &slot->len);
    // Set even when nothing was built, so a failure is remembered and not tried again on each
    // read.
    slot->init = 1;
    slot->variant = gTd.variant;
    slot->checked = now;
}

}  // namespace

// Returns the bytes to serve instead of file n, or null to serve the disc's own. The slot keeps
// ownership: the pointer holds until the file is rebuilt, forgotten or the layer shuts down.
const uint8_t* tdOverride(int32_t n, int32_t* len, int refresh) {
    if (len) *len = 0;
    int lang, k;
    if (!gTd.hasDisc || !tdFromIndex(n, &lang, &k)) return nullptr;
    // The es-419 texts take the place of the Spanish file, so one index serves either language
    // depending on the variant.
    bool es419 = lang == TD_DISC_LANG_COUNT - 1 && gTd.variant == 1;
    if (es419) lang = TD_LANG_ES419;
    if (!gTd.hasData && activeMods() == 0 && !(es419 && gTd.hasL10n)) return nullptr;
    TdSlot* slot = &gTd.slots[n];
    // A read of the same file from within its own build gets the disc's version instead of
    // starting a second build over the first.
    if (slot->building) return nullptr;
    double now = modsReloadClock();
    // A slot built for the other variant may hold the wrong language, so it is rebuilt even when
    // refresh is 0.
    bool current = slot->init && slot->variant == gTd.variant;
    if (current && refresh && modsReloadDue(slot->checked)) {
        // With refresh set, and not before modsReloadDue agrees, the files' presence and times are
        // compared with those of the last build. The look is stamped even when nothing changed,
        // which spaces out the next one.
        Inputs in = lookInputs(lang, k);
        slot->checked = now;
        current = in.modExists == slot->modExists && in.modM == slot->modM && in.dataExists == slot->dataExists &&
                  in.dataM == slot->dataM;
    }
    if (!current) {
        slot->building = 1;
        rebuild(slot, n, lang, k, es419, now);
        slot->building = 0;
    }
    if (!slot->bytes) return nullptr;
    if (len) *len = (int32_t)slot->len;
    return slot->bytes;
}

namespace {

// How many mods hold the document of (lang, k) as a file, found in silence:
// the build's own lookups say what they refuse, and a folder of its name in
// a mod that holds no file of it is the validation's to say.
int heldBy(int lang, int k) {
    char lower[32], rel[64], path[TD_MOD_PATH_MAX];
    tdLowerName(lang, k, lower, sizeof lower);
    snprintf(rel, sizeof rel, "text/%s/%s.json", tdLangDir(lang), lower);
    int held = 0;
    for (int m = 0; m < modsCount(); m++) {
        struct stat st;
        // Adds 1 when the path resolves to a regular file and 0 otherwise.
        held += portPathsResolveCI(modsDirOf(m), rel, path, sizeof path) && stat(path, &st) == 0 && S_ISREG(st.st_mode);
    }
    return held;
}

}  // namespace

// Builds the files that two or more mods hold, so that rebuild reports which mod overrides which
// before the game asks for the text. The built bytes stay cached in their slots, and the returned
// pointer is not needed.
void tdBuildHeldTwice() {
    for (int32_t n = 1; n <= TD_FILE_MAX; n++) {
        int lang, k;
        if (tdFromIndex(n, &lang, &k) && heldBy(lang, k) >= 2) tdOverride(n, nullptr, 0);
    }
}

// Tries the mods' documents for each text file and logs those that do not build, including ones
// that would lose to another mod. Nothing is stored in the slots. Without a disc there is nothing
// to build over, so it returns at once.
void tdSayRefusedModDocs() {
    if (!gTd.hasDisc) return;
    char (*paths)[TD_MOD_PATH_MAX] = (char (*)[TD_MOD_PATH_MAX])malloc(sizeof(char[TD_MOD_DOCS_MAX][TD_MOD_PATH_MAX]));
    for (int32_t n = 1; paths && n <= TD_FILE_MAX; n++) {
        int lang, k;
        if (!tdFromIndex(n, &lang, &k)) continue;
        // The Spanish disc file is also the one the es-419 documents build over.
        for (const int l : {lang, lang == TD_DISC_LANG_COUNT - 1 ? (int)TD_LANG_ES419 : -1}) {
            // The silent heldBy test comes first, so tdModFiles is not asked about documents that
            // no mod holds. The -1 that stands for "no second language" is skipped here too.
            const int found = l >= 0 && heldBy(l, k) > 0 ? tdModFiles(l, k, paths, nullptr, nullptr) : 0;
            for (int m = 0; m < found; m++) {
                char why[TD_PATH_MAX + 200];
                if (!docTakes(n, k, paths[m], why, sizeof why) && why[0])
                    plogLine(kLogText, "%s rejected: %.299s\n", paths[m], why);
            }
        }
    }
    free(paths);
}
