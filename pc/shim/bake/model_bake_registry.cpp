// The registry of model sources the creature install asks for: "<mod>:<key>"
// names looked up in the active content mods, baked once per run (or taken
// from the cache folder) into virtual disc files, failures remembered until
// the registry is reset; the cache files; and the motion slots fighters need.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "pc/model_bake.h"
#include "pc/ext_json.h"
#include "pc/mods.h"
#include "pc/pfs.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "shared/le_bytes.h"

namespace {

constexpr uint32_t kCacheVersion = 1, kCacheMax = 0x4000000;
constexpr int kErrCap = 320;

struct Baked {
    char name[MODEL_NAME_MAX];
    int file;
    uint64_t slots;
    uint64_t said;  // the empty slots already said this run, by the bake's own warning or for a creature
};

Baked sBaked[MODEL_SOURCES_MAX];
int sBakedN;
ModelOriginals sOriginals;

const ModelSlotNeed kPartnerNeeds[12] = {
    {0, "idle", "the idle loop (Model.idleFrames)"},
    {1, "weak idle", "the idle loop while the fighter has a quarter of its HP or less (WFIGHTMN_setIdleMotion)"},
    {2, "miss", "the target of an attack that missed (effect script 4)"},
    {3, "flinch", "a hit of an attack that lands and is not the last (effect script 1)"},
    {4, "hit", "the target of a hit (effect scripts 2 and 3)"},
    {10, "knock out", "the hit that knocks the fighter out (effect script 3)"},
    {11, "survived hit", "played by effect script 2, a hit the fighter survives"},
    {12, "entrance",
     "the entrance of every fighter, and the partner's victory pose and vaskrel change (entrance, menu, vaskrel_change)"},
    {13, "blast entrance",
     "the temporary (blast) form coming in (vaskrel_change); only a form that is a blast form of a partner"},
    {14, "attack", "effect script 5, the generic attack"},
    {20, "attack, script 6", "effect script 6, which the battle code uses instead of 5 (choosePartnerScript)"},
    {32, "attack, script 8", "effect script 8, which the battle code uses instead of 5 (choosePartnerScript)"},
};
// The partner rows of the slots every fighter plays: 0, 1, 2, 3, 4, 10, 11, 12, 14.
const ModelSlotNeed kEnemyNeeds[9] = {kPartnerNeeds[0], kPartnerNeeds[1], kPartnerNeeds[2],
                                      kPartnerNeeds[3], kPartnerNeeds[4], kPartnerNeeds[5],
                                      kPartnerNeeds[6], kPartnerNeeds[7], kPartnerNeeds[9]};

uint32_t fnv32(const uint8_t* d, size_t n) {
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < n; i++) h = (h ^ d[i]) * 16777619u;
    return h;
}


int cachePath(uint64_t key, char* out, size_t cap) {
    char leaf[40];
    snprintf(leaf, sizeof leaf, "models/%08lx%08lx.bin", (unsigned long)(key >> 32), (unsigned long)(key & 0xFFFFFFFFu));
    return portPathIn(PP_CACHE, leaf, out, cap);
}

int cacheGet(void*, uint64_t key, uint8_t** blob, size_t* len) {
    char path[PORT_PATH_MAX];
    if (!cachePath(key, path, sizeof path)) return 0;
    FILE* f = portOpenFileStream(path, nullptr, 0);
    if (!f) return 0;
    uint8_t head[12], sum[4];
    uint8_t* d = nullptr;
    uint32_t n = 0;
    bool ok = fread(head, 1, 12, f) == 12 && !memcmp(head, "QZKM", 4) && leU32(head + 4) == kCacheVersion;
    if (ok) n = leU32(head + 8);
    ok = ok && n > 0 && n <= kCacheMax && (d = static_cast<uint8_t*>(malloc(n)));
    ok = ok && fread(d, 1, n, f) == n && fread(sum, 1, 4, f) == 4 && leU32(sum) == fnv32(d, n);
    fclose(f);
    if (!ok) {
        free(d);
        return 0;
    }
    *blob = d;
    *len = n;
    return 1;
}

bool sUncachedSaid;

// A model's cache file that cannot be written, where something that is not a
// file holds its place (the model is baked again at every start): said once
// a run, since every model would say the same.
void sayUncached(const char* file, const char* why) {
    if (sUncachedSaid || !portNotFile(file, nullptr, 0)) return;
    sUncachedSaid = true;
    plogLine(kLogModels, "cannot keep baked models: cannot write %s\n", why);
}

void cachePut(void*, uint64_t key, const uint8_t* blob, size_t len) {
    char path[PORT_PATH_MAX], tmp[PORT_PATH_MAX + 8];
    if (!len || len > kCacheMax || !cachePath(key, path, sizeof path) || !portMkdirsFor(path)) return;
    snprintf(tmp, sizeof tmp, "%s.tmp", path);
    char why[PORT_PATH_MAX + 80];
    FILE* f = portCreateTempStream(tmp, why, sizeof why);
    if (!f) {
        sayUncached(tmp, why);
        return;
    }
    uint8_t head[12], sum[4];
    memcpy(head, "QZKM", 4);
    leSet32(head + 4, kCacheVersion);
    leSet32(head + 8, uint32_t(len));
    leSet32(sum, fnv32(blob, len));
    bool ok = fwrite(head, 1, 12, f) == 12 && fwrite(blob, 1, len, f) == len && fwrite(sum, 1, 4, f) == 4;
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        remove(tmp);
        return;
    }
    if (portReplaceFile(tmp, path, why, sizeof why) == 0) return;
    remove(tmp);
    sayUncached(path, why);
}

// The folder of source name "<mod>:<key>" in an active content mod, or 0:
// one whose model.json is there, be it a file or not (a pipe or a folder in
// its place is refused by name, never taken for no model at all).
int sourceDir(const char* name, char* out, size_t cap) {
    const char* colon = name ? strchr(name, ':') : nullptr;
    if (!colon || colon == name || colon - name >= MODEL_NAME_MAX) return 0;
    char mod[MODEL_NAME_MAX];
    memcpy(mod, name, size_t(colon - name));
    mod[colon - name] = 0;
    const char* key = colon + 1;
    if (!extValidKey(key)) return 0;
    bool original = strlen(key) == 4 && key[0] == 'd';
    for (int i = 1; original && i < 4; i++) original = key[i] >= '0' && key[i] <= '9';
    if (original) return 0;
    for (int m = 0; m < modsCount(); m++) {
        const char* kind = modsKindOf(m);
        if (strcmp(modsNameOf(m), mod) || !kind || strcmp(kind, "content")) continue;
        char rel[64], meta[PORT_PATH_MAX];
        snprintf(rel, sizeof rel, "%s/model", key);
        return assetModDir(m, "vaskrel", rel, out, cap) && portJoin(meta, sizeof meta, out, "model.json") &&
               (portIsFile(meta) || portNotFile(meta, nullptr, 0));
    }
    return 0;
}

Baked* findBaked(const char* name) {
    for (int i = 0; i < sBakedN; i++)
        if (!strcmp(sBaked[i].name, name)) return &sBaked[i];
    return nullptr;
}

// A new entry of the registry for name, not baked (there is room for it).
Baked* remember(const char* name) {
    Baked* r = &sBaked[sBakedN++];
    *r = Baked{};
    snprintf(r->name, sizeof r->name, "%s", name);
    r->file = -1;
    return r;
}

// The line of source name, whose folder is dir, that says what (as
// "rejected" or "warning") of text: led, as a fault of a mod's other
// documents is, by the file it is about (the glTF when text begins with a
// path in the folder, else model.json).
void sayOf(const char* name, const char* dir, const char* what, const char* text) {
    const size_t n = strlen(dir);
    const char* colon = !strncmp(text, dir, n) && text[n] == '/' ? strstr(text + n, ": ") : nullptr;
    if (colon)
        plogLine(kLogModels, "%.*s model \"%s\" %s: %s\n", int(colon - text), text, name, what, colon + 2);
    else
        plogLine(kLogModels, "%s/model.json model \"%s\" %s: %s\n", dir, name, what, text);
}

// Whether the model.json of folder dir is something other than a file,
// said as such (a read of it would only say that it cannot be read).
bool metaNotFile(const char* dir) {
    char meta[PORT_PATH_MAX], what[80];
    if (!portJoin(meta, sizeof meta, dir, "model.json") || !portNotFile(meta, what, sizeof what)) return false;
    plogLine(kLogModels, "%s refused: %s\n", meta, what);
    return true;
}

// The source a bake's notes are about.
struct Source {
    const char* name;
    const char* dir;
};

void registryLog(void* ud, int warning, const char* msg) {
    const Source* s = static_cast<const Source*>(ud);
    if (warning)
        sayOf(s->name, s->dir, "warning", msg);
    else if (plogOn(kLogModels, PLOG_MODS))
        plogLine(kLogModels, "%s: %s\n", s->name, msg);
}

double cpuMs() {
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

}  // namespace

void modelsSetOriginals(const ModelOriginals* orig) { sOriginals = orig ? *orig : ModelOriginals{}; }

int modelsHas(const char* name) {
    char dir[PORT_PATH_MAX];
    return sourceDir(name, dir, sizeof dir);
}

int modelsInfo(const char* name, ModelSrcInfo* out) {
    char dir[PORT_PATH_MAX], err[kErrCap];
    if (!sourceDir(name, dir, sizeof dir) || metaNotFile(dir)) return 0;
    if (modelSourceInfoFrom(dir, "model.json", &sOriginals, out, err, sizeof err) != 0) {
        // Said once for every creature that uses the source, and remembered
        // as a failed bake is: its bake would refuse the same model.json.
        const Baked* r = findBaked(name);
        if (r && r->file < 0) return 0;
        sayOf(name, dir, "rejected", err);
        if (!r && sBakedN < MODEL_SOURCES_MAX && strlen(name) < MODEL_NAME_MAX) remember(name);
        return 0;
    }
    return 1;
}

int modelsFile(const char* name) {
    if (!name) return -1;
    if (const Baked* r = findBaked(name)) return r->file;
    double start = cpuMs();
    if (sBakedN >= MODEL_SOURCES_MAX) {
        plogLine(kLogModels, "%s rejected: too many model sources (%d)\n", name, MODEL_SOURCES_MAX);
        return -1;
    }
    if (strlen(name) >= MODEL_NAME_MAX) return -1;
    Baked* r = remember(name);
    char dir[PORT_PATH_MAX], err[kErrCap];
    if (!sourceDir(name, dir, sizeof dir)) {
        plogLine(kLogModels, "%s rejected: no model source of that name (mods/<mod>/vaskrel/<key>/model/model.json)\n",
                 name);
        return -1;
    }
    if (metaNotFile(dir)) return -1;
    const ModelCacheHooks hooks{cacheGet, cachePut, nullptr};
    ModelBaked m{};
    Source source{r->name, dir};
    if (modelBakeFrom(dir, "model.json", registryLog, &source, &hooks, &sOriginals, &m, err, sizeof err) != 0) {
        sayOf(name, dir, "rejected", err);
        return -1;
    }
    int32_t file = m.len <= 0x7FFFFFFF ? pfsAddVirtualFile(m.blob, int32_t(m.len)) : -1;
    if (file < 0) {
        plogLine(kLogModels, "%s rejected: no room for another virtual file\n", name);
        modelBakedFree(&m);
        return -1;
    }
    r->file = file;
    r->slots = modelBlobSlots(m.blob, m.len);
    // A fresh bake has warned of the slots every fighter plays (an enemy's)
    // that it leaves empty; one from the cache has said nothing.
    if (!m.cached)
        for (const ModelSlotNeed& need : kEnemyNeeds)
            if (!(r->slots >> need.slot & 1)) r->said |= uint64_t(1) << need.slot;
    double ms = cpuMs() - start;
    if (m.cached)
        plogLine(kLogModels, "%s: %lu bytes from the cache in %.1f ms (virtual file %d)\n", name, (unsigned long)m.len, ms,
                 file);
    else
        plogLine(kLogModels,
                 "%s: baked %d bones, %d polygons, %d motions in %d clips, %d palettes, %lu bytes in %.1f ms (virtual "
                 "file %d)\n",
                 name, m.bones, m.polys, m.slots, m.clips, m.palettes, (unsigned long)m.len, ms, file);
    modelBakedFree(&m);
    return file;
}

int modelsSlots(const char* name, uint64_t* mask) {
    const Baked* r = name ? findBaked(name) : nullptr;
    if (!r || r->file < 0) return 0;
    if (mask) *mask = r->slots;
    return 1;
}

void modelsSayEmptySlots(const char* name, int partner) {
    Baked* r = name ? findBaked(name) : nullptr;
    char dir[PORT_PATH_MAX];
    if (!r || r->file < 0 || !sourceDir(name, dir, sizeof dir)) return;
    const ModelSlotNeed* needs = nullptr;
    const int n = modelSlotNeeds(partner, &needs);
    for (int i = 0; i < n; i++) {
        const uint64_t bit = uint64_t(1) << needs[i].slot;
        if ((r->slots | r->said) & bit) continue;
        r->said |= bit;
        char text[kErrCap];
        snprintf(text, sizeof text, "motion slot %d (%s) has no animation: %s", needs[i].slot, needs[i].label,
                 needs[i].why);
        sayOf(name, dir, "warning", text);
    }
}

void modelsReset() {
    sBakedN = 0;
    sUncachedSaid = false;
}

int modelSlotNeeds(int partner, const ModelSlotNeed** out) {
    if (partner) {
        *out = kPartnerNeeds;
        return 12;
    }
    *out = kEnemyNeeds;
    return 9;
}
