// The bake context: one arena freed at once, a failure exit that abandons the
// whole bake with one message, notes passed on once per distinct warning, and
// the original fighter's exported files fetched at most once.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/model_bake_internal.h"
#include "pc/mods.h"

namespace bake {

namespace {

// Thrown by fail and caught by bkRun only, so destructors of whatever a stage
// holds still run on the way out.
struct Failure {};

constexpr size_t kSortMax = size_t(1) << 28;

// text of cap bytes with its "glTF: " put as the file it stands for: a
// modder finds the fault in the file it names, as in a mod's other documents.
void nameGltf(const Bk* b, char* text, size_t cap) {
    static const char kDoc[] = "glTF: ";
    if (!b->gltfPath[0] || strncmp(text, kDoc, sizeof kDoc - 1)) return;
    // A message that the path makes too long is cut short, the file still first.
    char said[NOTE_MAX];
    if (snprintf(said, sizeof said, "%s: %s", b->gltfPath, text + sizeof kDoc - 1) < 0) return;
    snprintf(text, cap, "%s", said);
}

}  // namespace

void bkInit(Bk* b) {
    memset(b, 0, sizeof *b);
    b->fromId = -1;
}

void afreeAll(Bk* b) {
    ExtJson** docs = static_cast<ExtJson**>(b->json.p);
    for (int i = 0; i < b->json.n; i++) extJsonFree(docs[i]);
    free(b->ex.gltf);
    free(b->ex.bin);
    free(b->ex.png);
    free(b->ex.json);
    memset(&b->ex, 0, sizeof b->ex);
    b->exLoaded = 0;
    b->json = Vec{};
    for (Blk* k = b->blk; k;) {
        Blk* next = k->next;
        free(k);
        k = next;
    }
    b->blk = nullptr;
    b->held = 0;
    b->nseen = 0;
}

int bkRun(Bk* b, void (*fn)(Bk* b, void* ud), void* ud) {
    try {
        fn(b, ud);
        return 0;
    } catch (const Failure&) {
        return -1;
    }
}

void fail(Bk* b, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(b->err, sizeof b->err, fmt, ap);
    va_end(ap);
    nameGltf(b, b->err, sizeof b->err);
    throw Failure{};
}

void* aalloc(Bk* b, size_t n) {
    if (n > ARENA_CAP) fail(b, "out of memory");
    n = n ? (n + 15) & ~size_t(15) : 16;
    Blk* k = b->blk;
    if (!k || k->cap - k->used < n) {
        size_t cap = n > size_t(BLOCK_MIN) ? n : size_t(BLOCK_MIN);
        size_t head = (sizeof(Blk) + 15) & ~size_t(15);
        if (cap + head > ARENA_CAP - b->held) fail(b, "out of memory");
        k = static_cast<Blk*>(calloc(1, head + cap));
        if (!k) fail(b, "out of memory");
        k->cap = cap;
        k->next = b->blk;
        b->blk = k;
        b->held += head + cap;
        void* p = reinterpret_cast<uint8_t*>(k) + head;
        k->used = n;
        return p;
    }
    size_t head = (sizeof(Blk) + 15) & ~size_t(15);
    void* p = reinterpret_cast<uint8_t*>(k) + head + k->used;
    k->used += n;
    return p;
}

const char* keepText(Bk* b, const char* s) {
    const size_t n = strlen(s) + 1;
    char* keep = static_cast<char*>(aalloc(b, n));
    memcpy(keep, s, n);
    return keep;
}

void* vpush(Bk* b, Vec* v, size_t size) {
    if (v->n == v->cap) {
        int cap = v->cap ? v->cap * 2 : 8;
        if (v->cap > (1 << 29)) fail(b, "out of memory");
        void* p = aalloc(b, size * size_t(cap));
        if (v->n) memcpy(p, v->p, size * size_t(v->n));
        v->p = p;
        v->cap = cap;
    }
    return static_cast<uint8_t*>(v->p) + size * size_t(v->n++);
}

void note(Bk* b, int warning, const char* fmt, ...) {
    char msg[NOTE_MAX];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    nameGltf(b, msg, sizeof msg);
    if (warning) {
        for (int i = 0; i < b->nseen; i++)
            if (strcmp(b->seen[i], msg) == 0) return;
        if (b->nseen < SEEN_MAX) b->seen[b->nseen++] = keepText(b, msg);
    }
    if (b->log) b->log(b->ud, warning, msg);
}

int* ipush(Bk* b, Vec* v, int value) {
    int* slot = static_cast<int*>(vpush(b, v, sizeof(int)));
    *slot = value;
    return slot;
}

const char* jstr(const ExtJson* obj, const char* key) {
    const ExtJson* v = extJsonGet(obj, key);
    return v && v->t == EXT_STRING ? v->str : nullptr;
}

int jint(Bk* b, const ExtJson* obj, const char* key, int def) {
    const ExtJson* v = extJsonGet(obj, key);
    if (!v) return def;
    char shown[64];
    if (v->t != EXT_NUMBER || !extWhole(v->num, -2147483647, 2147483647))
        fail(b, "glTF: \"%s\" %s is not a whole number from -2147483647 to 2147483647", key,
             extShown(shown, sizeof shown, v));
    return int(v->num);
}

int relOk(const char* rel) {
    // Beyond the shared rule: a URI separates folders by "/" alone and names no scheme or drive.
    return rel && rel[0] && assetRelStaysInside(rel) && !strchr(rel, ':') && !strchr(rel, '\\');
}

void loadOriginal(Bk* b) {
    if (b->exLoaded) return;
    char why[ERR_MAX] = "the original models need the disc, which is not available";
    ModelExportOut ex{};
    int rc = b->orig.build ? b->orig.build(b->orig.ud, b->fromId, &ex, why, sizeof why) : -1;
    b->ex = ex;  // whatever the builder left is freed with the bake
    if (rc != 0) fail(b, "\"from\": qzk:model/%d: %s", b->fromId, why);
    b->exLoaded = 1;
}

const ExtJson* keepJson(Bk* b, ExtJson* doc) {
    ExtJson** slot = static_cast<ExtJson**>(vpush(b, &b->json, sizeof(ExtJson*)));
    *slot = doc;
    return doc;
}

namespace {

void mergeSort(uint8_t* a, uint8_t* tmp, size_t n, size_t size, int (*cmp)(const void*, const void*)) {
    if (n < 2) return;
    size_t h = n / 2;
    mergeSort(a, tmp, h, size, cmp);
    mergeSort(a + h * size, tmp, n - h, size, cmp);
    size_t i = 0, j = h, k = 0;
    while (i < h && j < n) {
        if (cmp(a + j * size, a + i * size) < 0)
            memcpy(tmp + size * k++, a + size * j++, size);
        else
            memcpy(tmp + size * k++, a + size * i++, size);
    }
    if (i < h) memcpy(tmp + size * k, a + size * i, size * (h - i)), k += h - i;
    memcpy(a, tmp, size * k);  // what is left of the right half is in place
}

}  // namespace

void msortStable(Bk* b, void* a, size_t n, size_t size, int (*cmp)(const void*, const void*)) {
    if (n > kSortMax) fail(b, "too many items to sort");
    if (n < 2) return;
    uint8_t* tmp = static_cast<uint8_t*>(malloc(n * size));
    if (!tmp) fail(b, "out of memory");
    mergeSort(static_cast<uint8_t*>(a), tmp, n, size, cmp);
    free(tmp);
}

int cmpInt(const void* a, const void* b) {
    int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    return (x > y) - (x < y);
}

double pyFloorDiv(double x, double w) {
    double m = fmod(x, w);
    double d = (x - m) / w;
    if (m != 0 && ((w < 0) != (m < 0))) d -= 1;
    if (d == 0) return copysign(0.0, x / w);
    double f = floor(d);
    return d - f > 0.5 ? f + 1 : f;
}

int dist15(int a, int b) {
    int dr = (a & 31) - (b & 31), dg = (a >> 5 & 31) - (b >> 5 & 31), db = (a >> 10 & 31) - (b >> 10 & 31);
    return 2 * dr * dr + 3 * dg * dg + db * db;
}

}  // namespace bake
