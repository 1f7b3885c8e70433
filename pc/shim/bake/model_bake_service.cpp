// One bake of a model source: model.json read and checked, a "from" source
// merged over the original fighter it names, the content key over the
// program's build and everything the source is made of, the archive taken
// from the cache (when its structure holds) or baked and handed to the cache;
// and the info a source gives.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/crash_report.h"
#include "pc/model_bake_internal.h"
#include "pc/pfs.h"
#include "pc/port_paths.h"
#include "shared/le_bytes.h"

namespace bake {

namespace {

constexpr const char* kFormat = "model-src-v1";
constexpr int kBakerVersion = 1, kExportVersion = 2, kIdMax = 100000;

// Every key of model-src-v1; any other is a key typed wrong, which would
// leave what it meant to set at its default.
const char* const kKeys[] = {"format",  "name", "gltf",      "from",        "template", "effects", "info",     "scale",
                             "fitHeight", "yaw", "tolerance", "motions", "fill",     "normals", "doubleSided"};
const char* const kInfoKeys[] = {"distance", "height"};

void hashText(Bk* b, const char* s) { b->hash = pfsFnv1a(b->hash, s, strlen(s)); }

// The source's metadata file parsed; its faults are said without its name,
// which the one who reads the file leads them with.
const ExtJson* parseDoc(Bk* b, Bytes d) {
    ExtJson* doc = static_cast<ExtJson*>(aalloc(b, sizeof(ExtJson)));
    keepJson(b, doc);
    char fault[EXT_WHY_MAX];
    const int parsed = extJsonParseWhy(d.p, d.n, doc, fault, sizeof fault);
    if (parsed == EXT_JSON_NAMED_FAULT) fail(b, "%s", fault);
    if (parsed) fail(b, "not a JSON object");
    return doc;
}

bool isNumber(const ExtJson* v) { return v->t == EXT_NUMBER; }
bool isAbove0(const ExtJson* v) { return v->t == EXT_NUMBER && v->num > 0; }
bool isText(const ExtJson* v) { return v->t == EXT_STRING; }
bool isObject(const ExtJson* v) { return v->t == EXT_OBJECT; }
bool isNormals(const ExtJson* v) { return v->t == EXT_STRING && (!strcmp(v->str, "smooth") || !strcmp(v->str, "flat")); }
bool isDuplicate(const ExtJson* v) { return v->t == EXT_STRING && !strcmp(v->str, "duplicate"); }
bool isMotion(const ExtJson* v) { return v->t == EXT_STRING || v->t == EXT_OBJECT; }

// A creature as "template" and "effects" name it: its number, or -1.
int creatureId(const ExtJson* v) {
    if (!v) return -1;
    if (v->t == EXT_NUMBER) return extWhole(v->num, 0, kIdMax) ? int(v->num) : -1;
    if (v->t != EXT_STRING || strncmp(v->str, "qzk:vaskrel/", 12)) return -1;
    const char* d = v->str + 12;
    if (!*d || strlen(d) > 6) return -1;
    for (const char* p = d; *p; p++)
        if (*p < '0' || *p > '9') return -1;
    long id = strtol(d, nullptr, 10);
    return id <= kIdMax ? int(id) : -1;
}

bool isCreature(const ExtJson* v) { return creatureId(v) >= 0; }

// What each key of model-src-v1 takes, by the kind of its value: one of
// another kind would be passed over by the bake (a "scale" of "1000" bakes
// at scale 1), so it is refused with the value given. The members of a
// value are checked where they are used.
struct KeyKind {
    const char* key;
    bool (*ok)(const ExtJson* v);
    const char* takes;
};
const KeyKind kKinds[] = {
    {"name", isText, "a text of letters, digits, - and _"},
    {"gltf", isText, "a text: the path of the .gltf or .glb file"},
    {"template", isCreature, "a creature: \"qzk:vaskrel/<id>\" or its number"},
    {"effects", isCreature, "a creature: \"qzk:vaskrel/<id>\" or its number"},
    {"info", isObject, "an object {\"distance\", \"height\"}"},
    {"scale", isAbove0, "a number above 0: the game units one glTF unit makes"},
    {"fitHeight", isAbove0, "a number above 0: the model's height in game units"},
    {"yaw", isNumber, "a number: a turn in degrees"},
    {"tolerance", isObject, "an object {\"position\", \"rotation\", \"scale\"}"},
    {"motions", isObject, "an object: slot -> animation"},
    {"fill", isMotion, "an animation name or {\"animation\": ...}"},
    {"normals", isNormals, "\"smooth\" or \"flat\""},
    {"doubleSided", isDuplicate, "\"duplicate\""},
};

// The source's own keys, and those of its "info", each one the format has
// and each of the kind it takes.
void checkKeys(Bk* b, const ExtJson* meta) {
    char why[EXT_WHY_MAX];
    if (*extUnknownKey(why, sizeof why, meta, kKeys, int(sizeof kKeys / sizeof *kKeys))) fail(b, "%s", why);
    for (const KeyKind& k : kKinds)
        if (const ExtJson* v = extJsonGet(meta, k.key))
            if (!k.ok(v)) fail(b, "\"%s\" %s is not %s", k.key, extShown(why, sizeof why, v), k.takes);
    if (*extUnknownKey(why, sizeof why, extJsonGet(meta, "info"), kInfoKeys, 2)) fail(b, "\"info\": %s", why);
}

void parseFrom(Bk* b, const ExtJson* meta) {
    b->fromId = -1;
    const ExtJson* from = extJsonGet(meta, "from");
    if (!from) return;
    if (from->t != EXT_STRING) fail(b, "\"from\" must be a text like \"qzk:model/383\"");
    const char* s = from->str;
    const char* digits = s + 10;
    bool ok = !strncmp(s, "qzk:model/", 10) && *digits && strlen(digits) <= 6;
    for (const char* p = digits; ok && *p; p++) ok = *p >= '0' && *p <= '9';
    long id = ok ? strtol(digits, nullptr, 10) : -1;
    if (!ok || id > kIdMax) fail(b, "\"from\" must be \"qzk:model/<fighter id>\", not \"%.200s\"", s);
    if (!b->orig.build) fail(b, "\"from\": the original models need the disc, which is not available");
    b->fromId = int(id);
}

bool nameOk(const char* s) {
    if (!s || !*s) return false;
    for (; *s; s++)
        if (!((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z') || (*s >= '0' && *s <= '9') || *s == '-' || *s == '_'))
            return false;
    return true;
}

const char* gltfPathMessage() { return "\"gltf\": path of the .gltf/.glb (relative to this file) is required"; }

void checkMeta(Bk* b, const ExtJson* meta) {
    const char* f = jstr(meta, "format");
    if (!f || strcmp(f, kFormat)) fail(b, "\"format\" must be \"%s\"", kFormat);
    const char* name = jstr(meta, "name");
    if (!name) fail(b, "\"name\" is required: letters, digits, - and _");
    if (!nameOk(name)) fail(b, "\"name\" \"%.100s\" is not letters, digits, - and _", name);
    if (!jstr(meta, "gltf")) fail(b, "%s", gltfPathMessage());
}

// base's members in order, overlay's replacing them in place or appended;
// with slots, two "motions" objects merge one level down.
const ExtJson* mergeObj(Bk* b, const ExtJson* base, const ExtJson* overlay, int slots) {
    int cap = base->n + overlay->n;
    ExtJson* o = static_cast<ExtJson*>(aalloc(b, sizeof(ExtJson)));
    o->t = EXT_OBJECT;
    o->keys = static_cast<char**>(aalloc(b, sizeof(char*) * (size_t(cap) + 1)));
    o->v = static_cast<ExtJson*>(aalloc(b, sizeof(ExtJson) * (size_t(cap) + 1)));
    for (int i = 0; i < base->n; i++) o->keys[o->n] = base->keys[i], o->v[o->n++] = base->v[i];
    for (int i = 0; i < overlay->n; i++) {
        const ExtJson* val = &overlay->v[i];
        int at = -1;
        for (int k = 0; k < o->n && at < 0; k++)
            if (!strcmp(o->keys[k], overlay->keys[i])) at = k;
        if (at >= 0 && slots && !strcmp(overlay->keys[i], "motions") && val->t == EXT_OBJECT &&
            o->v[at].t == EXT_OBJECT)
            val = mergeObj(b, &o->v[at], val, 0);
        if (at < 0) at = o->n++, o->keys[at] = overlay->keys[i];
        o->v[at] = *val;
    }
    return o;
}

const ExtJson* completeMeta(Bk* b, const ExtJson* meta) {
    loadOriginal(b);
    ExtJson* doc = static_cast<ExtJson*>(aalloc(b, sizeof(ExtJson)));
    keepJson(b, doc);
    if (extJsonParse(b->ex.json, b->ex.jsonLen, doc) != 0 || doc->t != EXT_OBJECT)
        fail(b, "\"from\": the original's model.json is not valid");
    return mergeObj(b, doc, meta, 1);
}

bool inFolder(const char* dir, const char* rel) {
    char path[PATH_MAX_BAKE];
    return portJoin(path, sizeof path, dir, rel) && portIsFile(path);
}

// The key's pass over a "from" source: its own files, never the original's.
// quick: its glTF by the text alone, 0 when that cannot be had.
int hashFromSource(Bk* b, const char* dir, const ExtJson* meta, int quick) {
    char text[48];
    snprintf(text, sizeof text, "from%d/export%d", b->fromId, kExportVersion);
    hashText(b, text);
    const ExtJson* gv = extJsonGet(meta, "gltf");
    if (gv && gv->t != EXT_STRING) fail(b, "%s", gltfPathMessage());
    const char* rel = gv ? gv->str : "model.gltf";
    int done = 1;
    b->dry = 1;
    if (relOk(rel) && inFolder(dir, rel)) {
        if (quick)
            done = gltfKeyPass(b, dir, rel);
        else
            loadGltf(b, dir, rel);
    } else {
        static const char* const kOwn[2] = {"model.bin", "model.png"};
        for (const char* name : kOwn) {
            if (!inFolder(dir, name)) continue;
            Bytes f = readFile(b, dir, name, "model source file");
            hashText(b, name);
            b->hash = pfsFnv1a(b->hash, f.p, f.n);
        }
    }
    b->dry = 0;
    return done;
}

struct BakeJob {
    const char* folder;
    const char* meta;
    const ModelCacheHooks* cache;
    ModelBaked* out;
};

// The archive of the key from the cache, when there and its structure holds.
bool cacheHit(BakeJob* job, uint64_t key) {
    job->out->key = key;
    if (!job->cache || !job->cache->get) return false;
    uint8_t* blob = nullptr;
    size_t len = 0;
    char why[ERR_MAX];
    if (job->cache->get(job->cache->ud, key, &blob, &len) && blob && len &&
        checkFighterArchive(blob, len, why, sizeof why) == 0) {
        job->out->blob = blob;
        job->out->len = len;
        job->out->cached = 1;
        job->out->slots = __builtin_popcountll(modelBlobSlots(blob, len));
        return true;
    }
    free(blob);
    return false;
}

void runBake(Bk* b, void* ud) {
    BakeJob* job = static_cast<BakeJob*>(ud);
    char ver[16];
    snprintf(ver, sizeof ver, "bake%d", kBakerVersion);
    b->hash = PFS_FNV_BASIS;
    hashText(b, ver);
    // The program's build, so that an archive kept by another build (which
    // may have taken a source this one refuses) is baked, and so checked, again.
    uint8_t build[8];
    leSet64(build, programBuildHash());
    b->hash = pfsFnv1a(b->hash, build, sizeof build);
    Bytes mj = readFile(b, job->folder, job->meta, "file");
    b->hash = pfsFnv1a(b->hash, mj.p, mj.n);
    const ExtJson* meta = parseDoc(b, mj);
    checkKeys(b, meta);
    parseFrom(b, meta);
    if (b->fromId < 0) checkMeta(b, meta);
    // A hit needs the key only: first taken from the glTF's text alone, which
    // builds no document; a miss then takes it again by the reader's own pass
    // (which the bake needs anyway), so the key that is stored is always that.
    const uint64_t head = b->hash;
    int quick = b->fromId < 0 ? gltfKeyPass(b, job->folder, jstr(meta, "gltf"))
                              : hashFromSource(b, job->folder, meta, 1);
    const uint64_t quickKey = b->hash;
    if (quick && cacheHit(job, quickKey)) return;
    b->hash = head;
    Gltf* g = nullptr;
    if (b->fromId < 0)
        g = loadGltf(b, job->folder, jstr(meta, "gltf"));
    else
        hashFromSource(b, job->folder, meta, 0);
    if ((!quick || b->hash != quickKey) && cacheHit(job, b->hash)) return;
    job->out->key = b->hash;
    if (b->fromId >= 0) {
        meta = completeMeta(b, meta);
        checkMeta(b, meta);
        g = loadGltf(b, job->folder, jstr(meta, "gltf"));
    }
    bakeBody(b, meta, g, job->out);
    if (job->cache && job->cache->put) job->cache->put(job->cache->ud, job->out->key, job->out->blob, job->out->len);
}

// An "info" value, INT_MIN when not given; the fighter's info row holds it
// in 16 bits, so a value outside them is refused rather than cut.
int infoValue(Bk* b, const ExtJson* info, const char* key) {
    const ExtJson* v = extJsonGet(info, key);
    if (!v) return INT_MIN;
    char shown[64];
    if (v->t != EXT_NUMBER || !extWhole(v->num, -32768, 32767))
        fail(b, "\"info.%s\" %s is not a whole number from -32768 to 32767", key, extShown(shown, sizeof shown, v));
    return int(v->num);
}

struct InfoJob {
    const char* folder;
    const char* meta;
    ModelSrcInfo* out;
};

void runInfo(Bk* b, void* ud) {
    InfoJob* job = static_cast<InfoJob*>(ud);
    const ExtJson* meta = parseDoc(b, readFile(b, job->folder, job->meta, "file"));
    checkKeys(b, meta);
    parseFrom(b, meta);
    const ExtJson* own = meta;
    if (b->fromId >= 0 &&
        (!extJsonGet(meta, "template") || !extJsonGet(meta, "effects") || !extJsonGet(meta, "info")))
        meta = completeMeta(b, meta);
    const char* f = jstr(own, "format");
    if ((b->fromId < 0 || extJsonGet(own, "format")) && (!f || strcmp(f, kFormat)))
        fail(b, "\"format\" must be \"%s\"", kFormat);
    job->out->templateId = creatureId(extJsonGet(meta, "template"));
    job->out->effectsId = creatureId(extJsonGet(meta, "effects"));
    const ExtJson* info = extJsonGet(meta, "info");
    job->out->distance = infoValue(b, info, "distance");
    job->out->height = infoValue(b, info, "height");
}

void copyErr(char* err, size_t cap, const char* msg) {
    if (err && cap) snprintf(err, cap, "%s", msg);
}

// A zeroed context for one call (on the heap: it holds kilobytes of texts).
Bk* newContext(const char* folder, const ModelOriginals* orig, char* err, size_t cap) {
    Bk* b = static_cast<Bk*>(calloc(1, sizeof(Bk)));
    if (!b) {
        copyErr(err, cap, "out of memory");
        return nullptr;
    }
    bkInit(b);
    b->baseDir = folder;
    if (orig) b->orig = *orig;
    return b;
}

// Runs fn in the context, passes its failure on and frees the context.
int runAndFree(Bk* b, void (*fn)(Bk* b, void* ud), void* ud, char* err, size_t cap) {
    int rc = bkRun(b, fn, ud);
    if (rc != 0) copyErr(err, cap, b->err);
    afreeAll(b);
    free(b);
    return rc;
}

}  // namespace

}  // namespace bake

int modelBakeFrom(const char* folder, const char* meta, ModelLogFn log, void* ud, const ModelCacheHooks* cache,
                  const ModelOriginals* orig, ModelBaked* out, char* err, size_t cap) {
    *out = ModelBaked{};
    bake::Bk* b = bake::newContext(folder, orig, err, cap);
    if (!b) return -1;
    b->log = log;
    b->ud = ud;
    bake::BakeJob job{folder, meta, cache, out};
    int rc = bake::runAndFree(b, bake::runBake, &job, err, cap);
    if (rc != 0) modelBakedFree(out);
    return rc;
}

int modelBake(const char* folder, const char* meta, ModelLogFn log, void* ud, const ModelCacheHooks* cache,
              ModelBaked* out, char* err, size_t cap) {
    return modelBakeFrom(folder, meta, log, ud, cache, nullptr, out, err, cap);
}

void modelBakedFree(ModelBaked* m) {
    free(m->blob);
    *m = ModelBaked{};
}

int modelSourceInfoFrom(const char* folder, const char* meta, const ModelOriginals* orig, ModelSrcInfo* out, char* err,
                        size_t cap) {
    *out = ModelSrcInfo{-1, -1, INT_MIN, INT_MIN};
    bake::Bk* b = bake::newContext(folder, orig, err, cap);
    if (!b) return -1;
    bake::InfoJob job{folder, meta, out};
    int rc = bake::runAndFree(b, bake::runInfo, &job, err, cap);
    if (rc != 0) *out = ModelSrcInfo{-1, -1, INT_MIN, INT_MIN};
    return rc;
}

int modelSourceInfo(const char* folder, const char* meta, ModelSrcInfo* out, char* err, size_t cap) {
    return modelSourceInfoFrom(folder, meta, nullptr, out, err, cap);
}

uint64_t modelBlobSlots(const uint8_t* blob, size_t len) {
    if (!blob || len < 8) return 0;
    uint32_t t = leU32(blob);
    if (!t || t > len || len - t < 248) return 0;
    uint64_t mask = 0;
    for (int s = 0; s < 62; s++) {
        const uint8_t* p = blob + t + 4 * s;
        if (p[0] | p[1] | p[2] | p[3]) mask |= uint64_t(1) << s;
    }
    return mask;
}
