// The content registry shared by the content kinds: reads a kind's entries
// from every content mod, checks keys and bases, sorts the entries by name so
// that ids depend only on the names present, cuts at the kind's limit and
// hands the set to the kind. Every refusal is one line on the kind's channel.
#include "pc/content.h"

#include "pc/file_limits.h"
#include "pc/mods.h"
#include "pc/plog.h"
#include "pc/port_paths.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// The names of entries refused at the last load of each kind, with their
// kind: a row that names one is then told it was refused, not missing.
std::vector<std::pair<std::string, const char*>> gRefused;

// The name is copied into a std::string, so it outlives the entry. Call this before freeEntry,
// which zeroes the name.
void refused(const ContentType* t, const char* name) { gRefused.emplace_back(name, t->kind); }

// Kinds are compared by pointer, not by text; that works because refused() stores the same t->kind
// pointer. Only this kind's names go, so reloading one kind keeps the refusals of the others.
void forgetRefused(const ContentType* t) {
    gRefused.erase(std::remove_if(gRefused.begin(), gRefused.end(),
                                  [&](const std::pair<std::string, const char*>& r) { return r.second == t->kind; }),
                   gRefused.end());
}

// Entries while a kind loads; the array grows geometrically.
struct Loading {
    // While loading, this array owns the strings and records of its entries; contentLoad then
    // passes it on to the set.
    ContentEntry* e = nullptr;
    int n = 0, cap = 0;
};

// The kind's freeRec releases what the record points to, so it must run before the record itself
// is freed. It can also see a record that copyBase left half filled, or still all zero. The final
// memset clears the pointers, so a second call finds nothing to free.
void freeEntry(const ContentType* t, ContentEntry* e) {
    for (auto& row : e->text)
        for (char*& s : row) free(s);
    if (e->rec && t->freeRec) t->freeRec(e->rec);
    free(e->rec);
    free(e->path);
    memset(e, 0, sizeof *e);
}

// The struct is copied as it is, so on success the array owns the entry's pointers and the caller
// must not free them. On false the caller still owns them. Capacity goes 64, 128, 256 and so on.
bool append(Loading* l, const ContentEntry& e) {
    if (l->n == l->cap) {
        int want = l->cap ? l->cap * 2 : 64;
        // The result is held apart from l->e, so a failed realloc leaves the old array reachable
        // and its entries intact.
        ContentEntry* grown = (ContentEntry*)realloc(l->e, sizeof *grown * (size_t)want);
        if (!grown) return false;
        l->e = grown;
        l->cap = want;
    }
    l->e[l->n++] = e;
    return true;
}

// A decimal number that uses every byte of s, without sign or blanks.
bool decimal(const char* s, long long max, long long* out) {
    if (!s || !*s) return false;
    long long v = 0;
    for (; *s; s++) {
        if (*s < '0' || *s > '9') return false;
        v = v * 10 + (*s - '0');
        // Checking after each digit stops the loop before v can overflow for the limits used here.
        // With max 99, "100" goes 1, 10, 100 and is refused at the third digit. Leading zeros
        // pass, so "052" gives 52.
        if (v > max) return false;
    }
    *out = v;
    return true;
}

// The id after "qzk:<kind>/", or -1.
long long referenceId(const char* kind, const char* name, long long max) {
    if (!kind || !name || strncmp(name, "qzk:", 4) != 0) return -1;
    size_t k = strlen(kind);
    // The first comparison proves that name has at least 4 + k characters, so name[4 + k] can be
    // read. For kind "item", "qzk:item/12" has its slash at index 8 and the digits from index 9,
    // while "qzk:items/5" has an 's' there and fails.
    if (strncmp(name + 4, kind, k) != 0 || name[4 + k] != '/') return -1;
    long long v;
    return decimal(name + 5 + k, max, &v) ? v : -1;
}

// The base a definition names; false when it is missing (and required) or invalid.
bool baseOf(const ContentType* t, const ExtJson* def, int* base) {
    *base = -1;
    if (!def || def->t != EXT_OBJECT) return false;
    const ExtJson* b = extJsonGet(def, "base");
    // A missing base passes only for kinds that make it optional, and *base then stays -1;
    // copyBase has to accept that value.
    if (!b) return t->baseOptional != 0;
    if (b->t == EXT_NUMBER) {
        // The range and wholeness test comes before the cast, so 3.5 or a number beyond origMax
        // never reaches the int.
        if (!extWhole(b->num, t->origMin, t->origMax)) return false;
        *base = (int)b->num;
        return true;
    }
    // Only a "qzk:<kind>/<id>" name of this same kind resolves here, so an entry of a mod cannot
    // serve as a base. Any other JSON type leaves -1 and is refused.
    if (b->t == EXT_STRING) *base = contentOriginalId(t, b->str);
    return *base >= 0;
}

// Members of a folder's document that addEntry passes over without a word. entryNames offers them
// too, so a misspelt one can be suggested.
const char* const kFolderSkipped[] = {"format", "name", "$schema", "notes"};
enum { NAMES_MAX = 64, FOLDER_SKIPPED = sizeof kFolderSkipped / sizeof *kFolderSkipped };

bool skippedInFolder(const char* member) {
    for (const char* k : kFolderSkipped)
        if (strcmp(member, k) == 0) return true;
    return false;
}

// After a refused base, the folder of an original when key is that folder
// with its number cut short ("d52" for "d052"): what a change of it needed.
const char* shortFolder(const ContentType* t, const char* key, char* out, size_t cap) {
    // Callers print the result unconditionally, so it has to be an empty string whenever there is
    // no advice to give.
    out[0] = 0;
    const size_t n = strlen(key);
    long long id;
    char full[16];
    // One leading character and one or two digits are accepted. For "d52", decimal() reads "52"
    // after the letter, and "%c%03d" then builds "d052"; the advice appears only if the kind
    // reserves that folder.
    if (!t->reservedKey || n < 2 || n > 3 || !decimal(key + 1, 99, &id) || id < t->origMin || id > t->origMax)
        return out;
    snprintf(full, sizeof full, "%c%03d", key[0], (int)id);
    if (t->reservedKey(full)) snprintf(out, cap, "; a change of %s %lld is the folder %s", t->noun, id, full);
    return out;
}

// Every name an entry of kind t takes (e null: any entry), at most NAMES_MAX.
int entryNames(const ContentType* t, const ContentEntry* e, const char** out) {
    int n = 0;
    out[n++] = "base";
    out[n++] = t->folder ? "title" : "name";
    out[n++] = "description";
    // Each later source gets only the room that is left, so the names together never pass
    // NAMES_MAX, the size of the callers' arrays.
    if (t->folder) n += contentNames(kFolderSkipped, FOLDER_SKIPPED, out + n, NAMES_MAX - n);
    if (t->fieldNames) n += t->fieldNames(e, out + n, NAMES_MAX - n);
    return n;
}

// Turns one definition into an entry of l. The order matters: the record starts as a copy of its
// base, the fields then overwrite parts of it, and accept judges the finished result. After the
// key check, each way of failing records the name with refused(), so that contentRefusedKind can
// find it.
void addEntry(const ContentType* t, Loading* l, const char* mod, const char* key, const ExtJson* def,
              const char* path) {
    const char* ch = t->channel;
    // The 2 covers the colon and the terminator, so the copies below fit in e.name. Mod "abc" with
    // key "x1" needs 3 + 2 + 2 = 7 bytes.
    if (!extValidKey(key) || strlen(mod) + strlen(key) + 2 > sizeof(ContentEntry{}.name)) {
        plogLine(ch, "%s %s \"%.100s\" rejected: the key is 1-48 characters of a-z, 0-9, - and _\n", path, t->kind, key);
        return;
    }
    ContentEntry e;
    // With all pointers null from the start, freeEntry can be called at any later step, however
    // far the entry got.
    memset(&e, 0, sizeof e);
    size_t modLen = strlen(mod);
    memcpy(e.name, mod, modLen);
    e.name[modLen] = ':';
    memcpy(e.name + modLen + 1, key, strlen(key) + 1);
    if (!baseOf(t, def, &e.baseId)) {
        // A "base" typed wrong is named: the entry's other keys are never read.
        const char* names[NAMES_MAX];
        char typo[160], shown[72] = "", folder[80];
        if (const ExtJson* base = extJsonGet(def, "base")) {
            // The text ", not " is six characters long, so extShown starts writing over its
            // terminator at shown + 6. Without a "base" member, shown stays empty and the line
            // ends sooner.
            snprintf(shown, sizeof shown, ", not ");
            extShown(shown + 6, sizeof shown - 6, base);
        }
        plogLine(ch, "%s %s \"%s\" rejected: \"base\" must be an original %s id (%d..%d)%s%s%s\n", path, t->kind,
                 e.name, t->noun, t->origMin, t->origMax, shown,
                 extTypedWrong(typo, sizeof typo, def, "base", names, entryNames(t, nullptr, names)),
                 shortFolder(t, key, folder, sizeof folder));
        refused(t, e.name);
        // Nothing has been allocated yet, so there is no entry to free here.
        return;
    }
    // A kind with no record still gets one byte, because a null rec is taken below as a failed
    // allocation.
    e.rec = calloc(1, t->recSize ? t->recSize : 1);
    e.path = strdup(path);
    // This text stands for the two allocation failures. copyBase runs only when both succeeded,
    // and gets the same buffer for its own reason.
    char why[240] = "no memory for the entry";
    if (!e.rec || !e.path || (t->copyBase && !t->copyBase(e.baseId, e.rec, why, sizeof why))) {
        plogLine(ch, "%s %s \"%s\" rejected: %s\n", path, t->kind, e.name, why);
        refused(t, e.name);
        freeEntry(t, &e);
        return;
    }
    bool folder = t->folder != nullptr;
    const char* what = folder ? "title" : "name";
    // baseOf has already proved that def is an object, so its keys and values can be walked
    // without another check.
    for (int i = 0; i < def->n; i++) {
        const char* k = def->keys[i];
        const ExtJson* v = &def->v[i];
        if (strcmp(k, "base") == 0 || (folder && skippedInFolder(k))) continue;
        if (strcmp(k, what) == 0)
            extTakeTexts(e.text[0], v, t->kind, path, e.name, what);
        else if (strcmp(k, "description") == 0)
            extTakeTexts(e.text[1], v, t->kind, path, e.name, "description");
        else if (!t->field || !t->field(&e, k, v)) {
            const char* names[NAMES_MAX];
            char hint[80];
            // An unknown field costs only itself: it is logged and the loop goes on, so the entry
            // can still load with its other fields.
            plogLine(ch, "%s %s \"%s\" field \"%s\" rejected: unknown field%s\n", path, t->kind, e.name, k,
                     extDidYouMean(hint, sizeof hint, k, names, entryNames(t, &e, names)));
        }
    }
    // Slot 0 of the title or name texts must be filled, since there is no other check that the
    // entry can be shown by name.
    if (!e.text[0][0]) {
        plogLine(ch, "%s %s \"%s\" rejected: it needs a %s in \"eng\"\n", path, t->kind, e.name, what);
        refused(t, e.name);
        freeEntry(t, &e);
        return;
    }
    // append comes last because it hands the entry's pointers to the array. If accept or append
    // fails, e still owns them and is freed here.
    if ((t->accept && !t->accept(&e)) || !append(l, e)) {
        refused(t, e.name);
        freeEntry(t, &e);
    }
}

// A mod file as a document; false (with the line written) when it is unusable.
bool readDocument(const ContentType* t, const char* path, ExtJson* doc) {
    size_t len = 0;
    uint8_t* text = nullptr;
    char why[EXT_WHY_MAX];
    if (modsReadFile(path, FILE_JSON, &text, &len, why, sizeof why) <= 0) {
        // A failed read is logged only when the reader left a reason; with an empty one the file
        // is passed over quietly.
        if (why[0]) plogLine(t->channel, "%s rejected: %s\n", path, why);
        return false;
    }
    int rc = extJsonParseWhy(text, len, doc, why, sizeof why);
    // The raw text is freed before rc is looked at, so success and failure share one release.
    free(text);
    if (rc != 0) {
        plogLine(t->channel, "%s rejected: %s\n", path, why);
        return false;
    }
    return true;
}

bool formatIs(const ExtJson* doc, const char* want) {
    const ExtJson* f = extJsonGet(doc, "format");
    return f && f->t == EXT_STRING && strcmp(f->str, want) == 0;
}

// Reads the single file form, content/<channel>.json, where the members of "new" are the entries.
// The checks form one chain, so a bad file gets one line, for the first check it fails.
void readFile(const ContentType* t, Loading* l, int m) {
    char rel[80], path[1200], format[80];
    snprintf(rel, sizeof rel, "%s.json", t->channel);
    if (!assetModFile(m, "content", rel, path, sizeof path)) return;
    ExtJson doc;
    if (!readDocument(t, path, &doc)) return;
    snprintf(format, sizeof format, "%s-v1", t->channel);
    const ExtJson* added = extJsonGet(&doc, "new");
    static const char* const kTop[] = {"format", "new", "$schema", "notes"};
    char typo[160];
    if (!formatIs(&doc, format)) {
        plogLine(t->channel, "%s rejected: \"format\" must be \"%s\"%s\n", path, format,
                 extTypedWrong(typo, sizeof typo, &doc, "format", kTop, 4));
    } else if (!added && extTypedWrong(typo, sizeof typo, &doc, "new", kTop, 4)[0]) {
        // A file without "new" is accepted silently as adding nothing, unless another key looks
        // like a misspelling of it. The condition above has already filled typo.
        plogLine(t->channel, "%s rejected: no \"new\"%s\n", path, typo);
    } else if (added && added->t != EXT_OBJECT) {
        plogLine(t->channel, "%s rejected: \"new\" must be an object of %s\n", path, t->plural);
    } else if (added) {
        // The reader refuses a key given twice, so each key here is the only one.
        for (int i = 0; i < added->n; i++) addEntry(t, l, modsNameOf(m), added->keys[i], &added->v[i], path);
    }
    // The entries outlive the document, so whatever the kind's field function keeps has to be a
    // copy and not a pointer into doc.
    extJsonFree(&doc);
}

// Reads the folder form, one document per folder. The order in which readdir returns names does
// not matter, because contentLoad sorts afterwards.
void readFolders(const ContentType* t, Loading* l, int m) {
    char dir[1400];
    if (!assetModDir(m, nullptr, t->folder, dir, sizeof dir)) return;
    DIR* d = opendir(dir);
    if (!d) return;
    while (struct dirent* de = readdir(d)) {
        const char* key = de->d_name;
        // The dot test drops "." and ".." along with hidden names. Reserved keys are folders that
        // stand for originals, so they are not new entries.
        if (key[0] == '.' || (t->reservedKey && t->reservedKey(key))) continue;
        char path[1700];
        int n = snprintf(path, sizeof path, "%s/%s", dir, key);
        // An entry is a folder: a file beside them (a system's thumbnails, a
        // note) is no entry, and the validator names it.
        if (n < 0 || (size_t)n >= sizeof path || !portIsDir(path)) continue;
        n = snprintf(path, sizeof path, "%s/%s/%s", dir, key, t->recordFile);
        // A path that was cut short could point at a different file, so such a folder is skipped
        // rather than opened.
        if (n < 0 || (size_t)n >= sizeof path) continue;
        ExtJson doc;
        if (!readDocument(t, path, &doc)) continue;
        // The "name" member may be left out, but if present it must equal the folder's name, which
        // is the real key.
        const ExtJson* name = extJsonGet(&doc, "name");
        if (!formatIs(&doc, t->recordFormat)) {
            const char* names[NAMES_MAX];
            char typo[160];
            plogLine(t->channel, "%s rejected: \"format\" must be \"%s\"%s\n", path, t->recordFormat,
                     extTypedWrong(typo, sizeof typo, &doc, "format", names, entryNames(t, nullptr, names)));
        } else if (name && (name->t != EXT_STRING || strcmp(name->str, key) != 0))
            plogLine(t->channel, "%s rejected: \"name\" must be \"%s\", the folder's name\n", path, key);
        else
            addEntry(t, l, modsNameOf(m), key, &doc, path);
        extJsonFree(&doc);
    }
    closedir(d);
}

// Plain byte order, so "a:10" sorts before "a:9". contentIdOf searches with the same strcmp, and
// the two must stay in step.
int cmpEntry(const void* a, const void* b) {
    return strcmp(static_cast<const ContentEntry*>(a)->name, static_cast<const ContentEntry*>(b)->name);
}

// The reference text under construction: printf-formatted appends into a
// buffer that starts at 4096 bytes and doubles; after a failure, nothing.
struct Out {
    char* s = nullptr;
    size_t n = 0, cap = 0;
    bool bad = false;
};

void put(Out* o, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void put(Out* o, const char* fmt, ...) {
    // Once an append has failed the later ones do nothing, so a caller can write the whole text
    // and test bad once at the end.
    if (o->bad) return;
    va_list ap;
    va_start(ap, fmt);
    // This first pass only measures. It uses up ap, which is why the arguments are started again
    // for the real write.
    int need = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (need < 0) {
        o->bad = true;
        return;
    }
    // The extra byte is for the terminator. With cap 4096, n 4000 and need 200, 4201 bytes are
    // wanted and the buffer doubles to 8192.
    size_t want = o->cap ? o->cap : 4096;
    while (want < o->n + (size_t)need + 1) want *= 2;
    if (want != o->cap) {
        char* grown = (char*)realloc(o->s, want);
        if (!grown) {
            o->bad = true;
            return;
        }
        o->s = grown;
        o->cap = want;
    }
    va_start(ap, fmt);
    vsnprintf(o->s + o->n, o->cap - o->n, fmt, ap);
    va_end(ap);
    o->n += (size_t)need;
}

void putEscaped(Out* o, const char* s) {
    for (const unsigned char* p = (const unsigned char*)s; *p; p++) {
        if (*p < 0x20)
            put(o, "\\u%04x", *p);
        else if (*p == '"' || *p == '\\')
            put(o, "\\%c", *p);
        else
            put(o, "%c", *p);
    }
}

}  // namespace

// Fills s and returns the number of entries. It does not free entries s already holds, so
// contentUnload must come before a reload. The hooks are installed separately by contentAttach.
int contentLoad(ContentSet* s) {
    const ContentType* t = s ? s->t : nullptr;
    if (!t) return 0;
    forgetRefused(t);
    Loading l;
    for (int m = 0; m < modsCount(); m++) {
        const char* kind = modsKindOf(m);
        if (!kind || strcmp(kind, "content") != 0) continue;
        if (t->folder)
            readFolders(t, &l, m);
        else
            readFile(t, &l, m);
    }
    if (l.n == 0) {
        free(l.e);
        return 0;
    }
    // Sorting comes before the cut and the ids, because an entry's id is firstExtId plus its
    // index. With firstExtId 500, the third name in order gets 502.
    qsort(l.e, (size_t)l.n, sizeof *l.e, cmpEntry);
    int limit = t->maxExt > 0 ? t->maxExt : 0;
    // The names last in order are dropped, whatever mod they came from: with 5 entries and a limit
    // of 3, indexes 3 and 4 go. limitNote is a format string that takes the number found and the
    // limit. A maxExt of zero or less drops them all.
    if (l.n > limit) {
        if (t->limitNote) plogLine(t->channel, t->limitNote, l.n, limit);
        for (int i = limit; i < l.n; i++) {
            refused(t, l.e[i].name);
            freeEntry(t, &l.e[i]);
        }
        l.n = limit;
    }
    if (plogOn(t->channel, PLOG_MODS))
        for (int i = 0; i < l.n; i++)
            plogLine(t->channel, "%s %s = id %d (based on %d)\n", t->kind, l.e[i].name, t->firstExtId + i,
                     l.e[i].baseId);
    s->e = l.e;
    s->n = l.n;
    // If publish says no, the whole set is refused. The names are recorded first, since
    // contentUnload wipes them.
    if (s->n == 0 || (t->publish && !t->publish(s))) {
        for (int i = 0; i < s->n; i++) refused(t, s->e[i].name);
        contentUnload(s);
        return 0;
    }
    return s->n;
}

// The type stays in s, so the set can be loaded again. Clearing the hooks stops name and text
// lookups that would go through the kind's functions.
void contentUnload(ContentSet* s) {
    if (!s || !s->t) return;
    for (int i = 0; i < s->n; i++) freeEntry(s->t, &s->e[i]);
    free(s->e);
    s->e = nullptr;
    s->n = 0;
    if (s->t->setNameHooks) s->t->setNameHooks(nullptr, nullptr);
    if (s->t->setTextHook) s->t->setTextHook(nullptr, nullptr);
}

void contentAttach(ContentSet* s) {
    if (!s || !s->t) return;
    if (s->t->setNameHooks) s->t->setNameHooks(s->t->nameOf, s->t->idOf);
    if (s->t->setTextHook) s->t->setTextHook(s->t->count, s->t->text);
}

// Returns how many names were copied, which is less than n when cap is smaller; entryNames adds
// this to its own count.
int contentNames(const char* const* list, int n, const char** out, int cap) {
    int k = 0;
    for (; k < n && k < cap; k++) out[k] = list[k];
    return k;
}

int contentCount(const ContentSet* s) { return s ? s->n : 0; }

int contentIdOf(const ContentSet* s, const char* name) {
    if (!s || !s->t || !name) return -1;
    // The entries are sorted by name and their names are unique.
    int lo = 0, hi = s->n - 1;
    // An empty set starts with hi at -1, so the loop does not run and the result is -1.
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int c = strcmp(s->e[mid].name, name);
        if (c == 0) return s->t->firstExtId + mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

const char* contentNameOf(const ContentSet* s, int id) {
    if (!s || !s->t) return nullptr;
    // Widened to long long so that subtracting firstExtId cannot overflow for any id. The returned
    // name belongs to the set and ends with contentUnload.
    long long i = (long long)id - s->t->firstExtId;
    return i >= 0 && i < s->n ? s->e[i].name : nullptr;
}

// Takes a position from 0, not an id as contentNameOf does.
void* contentRec(const ContentSet* s, int index) {
    return s && index >= 0 && index < s->n ? s->e[index].rec : nullptr;
}

// An original's reference is tried first, then the names of the loaded entries; -1 means neither
// matched.
int contentResolve(const ContentSet* s, const char* name) {
    if (!s || !s->t) return -1;
    int id = contentOriginalId(s->t, name);
    return id >= 0 ? id : contentIdOf(s, name);
}

const char* contentText(const ContentSet* s, int index, const char* langDir, int desc) {
    if (!s || index < 0 || index >= s->n || (desc != 0 && desc != 1)) return "";
    const char* text = extPickText(s->e[index].text[desc], langDir);
    if (text) return text;
    // A title with no text falls back to the entry's own name, a description to an empty string,
    // so the result is never null.
    return desc == 0 ? s->e[index].name : "";
}

int contentOriginalId(const ContentType* t, const char* name) {
    if (!t) return -1;
    long long v = referenceId(t->kind, name, 2147483647LL);
    // A well-formed reference still fails outside the kind's range: with origMax 99, "/100" gives
    // -1.
    return v >= t->origMin && v <= t->origMax ? (int)v : -1;
}

const char* contentRefusedKind(const char* name) {
    for (const auto& r : gRefused)
        if (name && r.first == name) return r.second;
    return nullptr;
}

// Parses the number without checking it against a kind's range. The limit is the largest int, so
// the cast loses nothing.
int contentNamedId(const char* kind, const char* name) { return (int)referenceId(kind, name, 2147483647LL); }

void contentOriginalName(const ContentType* t, int id, char* out, size_t cap) {
    if (out && cap) snprintf(out, cap, "qzk:%s/%d", t ? t->kind : "", id);
}

// The caller frees the returned text; null means no type or a failed append.
char* contentReferenceText(const ContentType* t, const char* (*engName)(int id)) {
    if (!t) return nullptr;
    Out o;
    put(&o, "{\n  \"format\": \"content-ref-v1\",\n  \"kind\": \"%s\",\n  \"notes\": {\n", t->kind);
    char place[200], format[80];
    if (t->folder) {
        snprintf(place, sizeof place, "mods/<mod>/%s/<key>/%s", t->folder, t->recordFile);
        snprintf(format, sizeof format, "%s", t->recordFormat);
    } else {
        snprintf(place, sizeof place, "mods/<mod>/content/%s.json", t->channel);
        snprintf(format, sizeof format, "%s-v1", t->channel);
    }
    put(&o,
        "    \"about\": \"Reference copy of the original %s, written by the port from your disc. Editing this file "
        "does not change the game: it is only a list of names. Your changes go in a content mod, %s (format %s).\",\n",
        t->plural, place, format);
    put(&o,
        "    \"names\": \"Wherever a mod gives the id of an original %s it can write the name shown here "
        "(qzk:%s/<id>) instead of the number; a new %s of a mod is <mod folder>:<key>.\"",
        t->noun, t->kind, t->noun);
    if (t->refNote) {
        put(&o, ",\n    \"fields\": \"");
        putEscaped(&o, t->refNote);
        put(&o, "\"");
    }
    put(&o, "\n  },\n  \"entries\": {\n");
    bool first = true;
    for (int id = t->origMin; id <= t->origMax && !o.bad; id++) {
        char members[2048] = "";
        // When describe returns false the id is left out of the list altogether.
        if (t->describe && !t->describe(id, members, sizeof members)) continue;
        // Ends the text even if describe filled the buffer to its last byte.
        members[sizeof members - 1] = 0;
        // The comma goes before an entry rather than after it, so skipped ids leave no stray comma
        // in the JSON.
        put(&o, "%s    \"qzk:%s/%d\": { \"id\": %d", first ? "" : ",\n", t->kind, id, id);
        first = false;
        if (const char* eng = engName ? engName(id) : nullptr) {
            put(&o, ", \"eng\": \"");
            putEscaped(&o, eng);
            put(&o, "\"");
        }
        // Inserted without escaping, so describe has to supply finished JSON members with no
        // leading comma.
        if (members[0]) put(&o, ", %s", members);
        put(&o, " }");
    }
    put(&o, "\n  }\n}\n");
    if (o.bad) {
        free(o.s);
        return nullptr;
    }
    return o.s;
}
