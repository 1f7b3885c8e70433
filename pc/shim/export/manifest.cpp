// The manifest model: key-value lists, file entries with a hash index over
// their paths, the strict reader and the writer of "asset-manifest-v1".
#include "pc/manifest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/pfs.h"
#include "pc/text_codec.h"

// Feeding one result into the next call hashes data in pieces: tdHash of the first part, then an
// update with the second, equals tdHash of both joined.
uint64_t tdHashUpdate(uint64_t h, const void* bytes, size_t len) { return pfsFnv1a(h, bytes, len); }
uint64_t tdHash(const void* bytes, size_t len) { return pfsFnv1a(PFS_FNV_BASIS, bytes, len); }
// Leading zeros keep the text at 16 digits, and the 17th byte is the terminator: 255 gives
// "00000000000000ff".
void tdHashHex(uint64_t h, char out[17]) { snprintf(out, 17, "%016llx", (unsigned long long)h); }

namespace {

// The format has no escapes: a string the reader would refuse is never
// stored, so a written manifest always reads back.
bool plain(const char* s) {
    // The cast keeps UTF-8 bytes above 0x7f from counting as control bytes where char is signed.
    for (; *s; s++)
        if (*s == '"' || *s == '\\' || (uint8_t)*s < 0x20) return false;
    return true;
}

}  // namespace

// The result points into the list, so a later set or remove may move or overwrite it.
const char* tdKvFind(const TdKvList* list, const char* key) {
    for (int i = 0; list && key && i < list->count; i++)
        if (strcmp(list->items[i].key, key) == 0) return list->items[i].value;
    return nullptr;
}

// Everything is checked before the list is touched, so -1 leaves it as it was. A known key keeps
// its place and gets the new value.
int tdKvSet(TdKvList* list, const char* key, const char* value) {
    if (!list || !key || !value || strlen(key) > TD_KV_KEY_MAX || strlen(value) > TD_KV_VALUE_MAX || !plain(key) ||
        !plain(value))
        return -1;
    for (int i = 0; i < list->count; i++)
        if (strcmp(list->items[i].key, key) == 0) {
            snprintf(list->items[i].value, sizeof list->items[i].value, "%s", value);
            return 0;
        }
    if (list->count == list->cap) {
        int cap = list->cap ? list->cap * 2 : 8;
        TdKv* grown = (TdKv*)realloc(list->items, sizeof(TdKv) * (size_t)cap);
        // A failed realloc leaves the old array in place, so items and cap still match.
        if (!grown) return -1;
        list->items = grown;
        list->cap = cap;
    }
    TdKv* kv = &list->items[list->count++];
    snprintf(kv->key, sizeof kv->key, "%s", key);
    snprintf(kv->value, sizeof kv->value, "%s", value);
    return 0;
}

int tdKvRemove(TdKvList* list, const char* key) {
    for (int i = 0; list && key && i < list->count; i++)
        if (strcmp(list->items[i].key, key) == 0) {
            // Closing the gap keeps the order in which the writer puts the entries out. Removing
            // item 1 of 4 moves two entries.
            memmove(&list->items[i], &list->items[i + 1], sizeof(TdKv) * (size_t)(list->count - i - 1));
            list->count--;
            return 1;
        }
    return 0;
}

void tdKvFree(TdKvList* list) {
    if (!list) return;
    free(list->items);
    *list = TdKvList{};
}

namespace {

// The shortest file line the writer makes: `    "a": ""` and its line end.
const size_t ENTRY_LINE_MIN = 12;

// Picks a starting slot in the index and is not written to the manifest. The unsigned product is
// meant to wrap.
uint32_t pathHash(const char* s) {
    uint32_t h = 2166136261u;
    for (; *s; s++) h = (h ^ (uint8_t)*s) * 16777619u;
    return h;
}

// An index with room for count entries at most half full, over the entries
// there are now.
int rebuildIndex(TdManifest* m, int count) {
    // The size stays a power of two so that a mask can replace a division. Seven entries need 16
    // slots, eight need 18 and so get 32.
    int cap = 16;
    while (cap < 2 * count + 2) cap *= 2;
    uint32_t* idx = (uint32_t*)calloc((size_t)cap, sizeof(uint32_t));
    // The old index is freed only after the new one is filled, so a failure here leaves it usable.
    if (!idx) return -1;
    for (int i = 0; i < m->fileCount; i++) {
        uint32_t s = pathHash(m->files[i].path) & (uint32_t)(cap - 1);
        while (idx[s]) s = (s + 1) & (uint32_t)(cap - 1);
        // Slots hold the entry's position plus one, because the zero from calloc marks an empty
        // slot.
        idx[s] = (uint32_t)i + 1;
    }
    free(m->index);
    m->index = idx;
    m->indexCap = cap;
    return 0;
}

// Probes from the path's slot to the first empty one. The search ends because the index is kept at
// most half full.
int findEntry(const TdManifest* m, const char* path) {
    if (!m || !path || !m->index) return -1;
    uint32_t mask = (uint32_t)m->indexCap - 1;
    for (uint32_t s = pathHash(path) & mask; m->index[s]; s = (s + 1) & mask)
        if (strcmp(m->files[m->index[s] - 1].path, path) == 0) return (int)m->index[s] - 1;
    return -1;
}

// Order does not matter. Equal counts and a match for each key of a are enough, since tdKvSet
// keeps keys unique within a list.
bool kvEqual(const TdKvList* a, const TdKvList* b) {
    if (a->count != b->count) return false;
    for (int i = 0; i < a->count; i++) {
        const char* v = tdKvFind(b, a->items[i].key);
        if (!v || strcmp(v, a->items[i].value) != 0) return false;
    }
    return true;
}

}  // namespace

// The hash returned lies inside the files array, so do not keep it across a set, reserve, drop or
// free.
const char* tdManifestFind(const TdManifest* m, const char* path) {
    int i = findEntry(m, path);
    return i < 0 ? nullptr : m->files[i].hash;
}

// Sizing once for a known count spares the growth and the index rebuilds of
// adding a large manifest's entries one by one.
int tdManifestReserve(TdManifest* m, int count) {
    if (!m || count < 0 || count > TD_MAN_FILES_MAX) return -1;
    if (count > m->fileCap) {
        TdManifestFile* grown = (TdManifestFile*)realloc(m->files, sizeof(TdManifestFile) * (size_t)count);
        if (!grown) return -1;
        m->files = grown;
        m->fileCap = count;
    }
    // The index is sized for the coming count but filled with the present entries, so later sets
    // up to that count need no rebuild.
    return m->indexCap < 2 * count + 2 ? rebuildIndex(m, count) : 0;
}

// Replaces the hash of a known path, otherwise appends an entry and indexes it. Overlong strings
// are refused, not cut.
int tdManifestSet(TdManifest* m, const char* path, const char* hash) {
    if (!m || !path || !hash) return -1;
    const size_t pathLen = strlen(path), hashLen = strlen(hash);
    if (pathLen > TD_MAN_PATH_MAX || hashLen > TD_MAN_HASH_MAX || !plain(path) || !plain(hash)) return -1;
    int i = findEntry(m, path);
    if (i >= 0) {
        memcpy(m->files[i].hash, hash, hashLen + 1);
        return 0;
    }
    if (m->fileCount >= TD_MAN_FILES_MAX) return -1;
    if (m->fileCount == m->fileCap) {
        int cap = m->fileCap ? m->fileCap * 2 : 16;
        // Doubling may overshoot the limit, so the last growth stops exactly at it.
        if (cap > TD_MAN_FILES_MAX) cap = TD_MAN_FILES_MAX;
        TdManifestFile* grown = (TdManifestFile*)realloc(m->files, sizeof(TdManifestFile) * (size_t)cap);
        if (!grown) return -1;
        m->files = grown;
        m->fileCap = cap;
    }
    TdManifestFile* f = &m->files[m->fileCount++];
    memcpy(f->path, path, pathLen + 1);
    memcpy(f->hash, hash, hashLen + 1);
    // The new entry is already counted, so the rebuild indexes it too and the insertion below is
    // skipped. From 16 slots, the eighth entry triggers this.
    if (m->indexCap < 2 * m->fileCount + 2) {
        if (rebuildIndex(m, m->fileCount) != 0) {
            // Taking the count back undoes the append; otherwise the writer would put out an entry
            // that lookups cannot find.
            m->fileCount--;
            return -1;
        }
        return 0;
    }
    uint32_t mask = (uint32_t)m->indexCap - 1;
    uint32_t s = pathHash(path) & mask;
    while (m->index[s]) s = (s + 1) & mask;
    // fileCount was already raised, so it equals the new entry's position plus one.
    m->index[s] = (uint32_t)m->fileCount;
    return 0;
}

// Compacts the kept entries in their order. Their positions change, so the index is rebuilt whole
// instead of being patched slot by slot.
int tdManifestDrop(TdManifest* m, int (*drop)(const char* path, void* user), void* user) {
    if (!m || !drop) return 0;
    int kept = 0, dropped = 0;
    for (int i = 0; i < m->fileCount; i++) {
        if (drop(m->files[i].path, user)) {
            dropped++;
            continue;
        }
        // kept never passes i, so no entry is overwritten before drop has seen it.
        m->files[kept++] = m->files[i];
    }
    m->fileCount = kept;
    rebuildIndex(m, kept);
    return dropped;
}

// Names and files are left out: only the topic, the disc, the exporter values and the inputs
// decide.
int tdManifestSameRun(const TdManifest* a, const TdManifest* b) {
    if (!a || !b) return 0;
    return strcmp(a->topic, b->topic) == 0 && strcmp(a->disc, b->disc) == 0 && kvEqual(&a->exporter, &b->exporter) &&
           kvEqual(&a->inputs, &b->inputs);
}

// The reset to an empty manifest lets it be filled again at once, as tdManifestParse does.
void tdManifestFree(TdManifest* m) {
    if (!m) return;
    tdKvFree(&m->exporter);
    tdKvFree(&m->inputs);
    tdKvFree(&m->names);
    free(m->files);
    free(m->index);
    *m = TdManifest{};
}

namespace {

// A cursor over text that needs no terminator; the helpers test p against end before they read.
struct Rd {
    const char* p;
    const char* end;
};

void ws(Rd* r) {
    while (r->p < r->end && (*r->p == ' ' || *r->p == '\t' || *r->p == '\r' || *r->p == '\n')) r->p++;
}

// Consumes the character only on a match, so a caller can try '}' first and then ','.
bool lit(Rd* r, char c) {
    ws(r);
    if (r->p >= r->end || *r->p != c) return false;
    r->p++;
    return true;
}

// A quoted string of at most max characters, with no backslash or control byte.
bool str(Rd* r, char* out, size_t max) {
    ws(r);
    if (r->p >= r->end || *r->p != '"') return false;
    r->p++;
    size_t n = 0;
    while (r->p < r->end && *r->p != '"') {
        uint8_t c = (uint8_t)*r->p;
        // A string longer than max fails instead of being cut. The caller's buffer needs max + 1
        // bytes for the terminator.
        if (c == '\\' || c < 0x20 || n >= max) return false;
        out[n++] = (char)c;
        r->p++;
    }
    // The text ended before the closing quote.
    if (r->p >= r->end) return false;
    r->p++;
    out[n] = 0;
    return true;
}

// The digits stay text, so a long number cannot overflow an integer.
bool decimal(Rd* r, char* out, size_t max) {
    ws(r);
    size_t n = 0;
    while (r->p < r->end && *r->p >= '0' && *r->p <= '9') {
        if (n >= max) return false;
        out[n++] = *r->p++;
    }
    out[n] = 0;
    // Accepts "0" and "10", refuses an empty run and "007".
    return n > 0 && !(n > 1 && out[0] == '0');
}

// An object of key -> value; kind 0 strings into a list, 1 decimals into a
// list, 2 file entries.
bool object(Rd* r, int kind, TdKvList* list, TdManifest* m) {
    if (!lit(r, '{')) return false;
    if (lit(r, '}')) return true;
    static_assert(TD_MAN_PATH_MAX >= TD_KV_KEY_MAX && TD_KV_VALUE_MAX >= TD_MAN_HASH_MAX,
                  "one key buffer holds a file path or a list key, one value buffer a hash or a list value");
    for (;;) {
        char key[TD_MAN_PATH_MAX + 1], value[TD_KV_VALUE_MAX + 1];
        size_t keyMax = kind == 2 ? TD_MAN_PATH_MAX : TD_KV_KEY_MAX;
        size_t valueMax = kind == 2 ? TD_MAN_HASH_MAX : TD_KV_VALUE_MAX;
        if (!str(r, key, keyMax) || !lit(r, ':')) return false;
        bool ok = kind == 1 ? decimal(r, value, valueMax) : str(r, value, valueMax);
        if (!ok) return false;
        // A repeated key is no error: the later value replaces the earlier one.
        if (kind == 2 ? tdManifestSet(m, key, value) != 0 : tdKvSet(list, key, value) != 0) return false;
        if (lit(r, '}')) return true;
        // After a comma the loop demands another key, so a trailing comma is refused.
        if (!lit(r, ',')) return false;
    }
}

// Returns null when the field was read, otherwise the message for the caller. The two flags record
// that required fields were seen.
const char* member(Rd* r, TdManifest* m, const char* key, bool* format, bool* files) {
    char buf[64];
    if (strcmp(key, "format") == 0) {
        *format = true;
        return str(r, buf, sizeof buf - 1) && strcmp(buf, "asset-manifest-v1") == 0
                   ? nullptr
                   : "manifest: format is not asset-manifest-v1";
    }
    if (strcmp(key, "topic") == 0) return str(r, m->topic, sizeof m->topic - 1) ? nullptr : "manifest: bad topic";
    if (strcmp(key, "disc") == 0) return str(r, m->disc, sizeof m->disc - 1) ? nullptr : "manifest: bad disc";
    if (strcmp(key, "exporter") == 0) return object(r, 1, &m->exporter, m) ? nullptr : "manifest: bad exporter";
    if (strcmp(key, "inputs") == 0) return object(r, 0, &m->inputs, m) ? nullptr : "manifest: bad inputs";
    if (strcmp(key, "names") == 0) return object(r, 0, &m->names, m) ? nullptr : "manifest: bad names";
    if (strcmp(key, "files") == 0) {
        *files = true;
        return object(r, 2, nullptr, m) ? nullptr : "manifest: bad file entry";
    }
    return "manifest: unknown field (an old manifest?)";
}

// Fields may come in any order, and only format and files are required; "{}" reaches the last test
// and fails there.
const char* parse(Rd* r, TdManifest* m) {
    if (!lit(r, '{')) return "manifest: not a JSON object";
    bool format = false, files = false;
    if (!lit(r, '}')) {
        for (;;) {
            char key[64];
            if (!str(r, key, 63) || !lit(r, ':')) return "manifest: bad field";
            const char* e = member(r, m, key, &format, &files);
            if (e) return e;
            if (lit(r, '}')) break;
            if (!lit(r, ',')) return "manifest: bad field";
        }
    }
    ws(r);
    if (r->p != r->end) return "manifest: text after the object";
    if (!format || !files) return "manifest: missing format or files";
    return nullptr;
}

// One file line, put together without a format pass: a large manifest has
// thousands.
void putEntry(TcBuf* b, const TdManifestFile* f, bool comma) {
    // The fixed characters take at most 5 + 4 + 1 + 1 + 1 = 12 bytes, within the 16 added to the
    // two limits. No terminator is needed, as the length is passed on.
    char line[8 + TD_MAN_PATH_MAX + TD_MAN_HASH_MAX + 8];
    size_t n = 0;
    const size_t pathLen = strnlen(f->path, TD_MAN_PATH_MAX), hashLen = strnlen(f->hash, TD_MAN_HASH_MAX);
    memcpy(line + n, "    \"", 5), n += 5;
    memcpy(line + n, f->path, pathLen), n += pathLen;
    memcpy(line + n, "\": \"", 4), n += 4;
    memcpy(line + n, f->hash, hashLen), n += hashLen;
    line[n++] = '"';
    if (comma) line[n++] = ',';
    line[n++] = '\n';
    tcBufPut(b, line, n);
}

// Without quoted, values go out bare, as the reader expects of exporter. They must then be plain
// decimals to read back.
void putKv(TcBuf* b, const char* name, const TdKvList* list, bool quoted, bool comma) {
    if (list->count == 0) {
        tcBufFmt(b, "  \"%s\": {}%s\n", name, comma ? "," : "");
        return;
    }
    tcBufFmt(b, "  \"%s\": {\n", name);
    for (int i = 0; i < list->count; i++)
        tcBufFmt(b, quoted ? "    \"%s\": \"%s\"%s\n" : "    \"%s\": %s%s\n", list->items[i].key, list->items[i].value,
                 i + 1 < list->count ? "," : "");
    tcBufFmt(b, "  }%s\n", comma ? "," : "");
}

}  // namespace

// The old contents of m are dropped first, and after any failure m is empty, not half filled.
int tdManifestParse(const char* text, size_t len, TdManifest* m, char* err, size_t errSize) {
    tdManifestFree(m);
    Rd r{text, text + len};
    // The writer puts one entry on a line, so the lines bound the entries;
    // a text of bare line ends is held to what a shortest entry line takes.
    if (text) {
        size_t lines = 0;
        for (const char* p = text; (p = (const char*)memchr(p, '\n', (size_t)(text + len - p))) != nullptr; p++)
            lines++;
        // A text of 1200 bytes with 500 line ends reserves 100 entries, not 500.
        const size_t most = len / ENTRY_LINE_MIN;
        // The result can be ignored: this only saves work, and tdManifestSet grows the arrays
        // itself when the estimate is low or the reserve fails.
        tdManifestReserve(m, (int)std::min<size_t>(std::min(lines, most), TD_MAN_FILES_MAX));
    }
    const char* e = text ? parse(&r, m) : "manifest: not a JSON object";
    if (!e) return 0;
    tdManifestFree(m);
    // The messages are string literals, so e is still valid after the manifest is freed.
    tcErr(err, errSize, "%s", e);
    return -1;
}

char* tdManifestFormat(const TdManifest* m) {
    TcBuf b{};
    tcBufFmt(&b, "{\n  \"format\": \"asset-manifest-v1\",\n  \"topic\": \"%s\",\n", m->topic);
    putKv(&b, "exporter", &m->exporter, false, true);
    tcBufFmt(&b, "  \"disc\": \"%s\",\n", m->disc);
    // An empty inputs list is left out altogether, while an empty names list is still written as
    // {}.
    if (m->inputs.count) putKv(&b, "inputs", &m->inputs, true, true);
    putKv(&b, "names", &m->names, true, true);
    tcBufStr(&b, "  \"files\": {\n");
    // The last entry gets no comma, since the strict reader would refuse one.
    for (int i = 0; i < m->fileCount; i++) putEntry(&b, &m->files[i], i + 1 < m->fileCount);
    tcBufStr(&b, "  }\n}\n");
    return tcBufTake(&b, nullptr);
}

// A file that exists without a recorded or current hash counts as edited, so doubt never leads to
// overwriting it.
int tdFileState(int exists, const char* recorded, const char* current) {
    if (!exists) return TD_FILE_MISSING;
    return recorded && current && strcmp(recorded, current) == 0 ? TD_FILE_PRISTINE : TD_FILE_EDITED;
}

// An edited file is not written over, whatever the run. A pristine one is skipped only when the
// run is the same; a missing one is written either way.
int tdExtractAction(int sameRun, int state) {
    if (state == TD_FILE_EDITED) return TD_X_WRITE_NEW;
    if (state == TD_FILE_PRISTINE && sameRun) return TD_X_SKIP;
    return TD_X_WRITE;
}

// Fills out from the front in order of precedence and returns how many entries are set. A mod
// file, pristine data and es419 active give 2: TD_SRC_MOD, then TD_SRC_ES419. Data counts as a
// source only when edited.
int tdSourceOrder(int modHasFile, int dataState, int es419Active, int out[3]) {
    int n = 0;
    if (modHasFile) out[n++] = TD_SRC_MOD;
    if (dataState == TD_FILE_EDITED) out[n++] = TD_SRC_DATA;
    if (es419Active) out[n++] = TD_SRC_ES419;
    return n;
}
