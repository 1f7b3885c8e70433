// Edited and modded pictures replacing the disc's TIMs as the game loads
// them: the TIM loader asks by the art file's first sector and the member's
// offset, and gets a copy of the disc TIM with a PNG from the asset layers put
// into it, or null. Files are built on first query and, under hot reload,
// rebuilt when their sources' fingerprint changes (looked at once a second).
// Field sprite archives resolve a frame only when the game first loads it;
// the re-packers patch through hook records in the same pass, and the mod
// validator runs the pass over every art file.
#include "pc/file_limits.h"
#include "pc/images.h"

#include "pc/manifest.h"
#include "pc/mod_overrides.h"
#include "pc/mod_walk.h"
#include "pc/mods.h"
#include "pc/pfs.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/png_read.h"
#include "shared/le_bytes.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

enum { CARD_REC = 1580, CARD_TIM_AT = 12, CARD_TIM = 1568, REL_MAX = 128, KEY_MAX = 399, IDX_DEPTH = 6 };

void setWhy(char* why, size_t cap, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void setWhy(char* why, size_t cap, const char* fmt, ...) {
    if (!why || !cap) return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(why, cap, fmt, ap);
    va_end(ap);
}

double overrideNowSeconds() {
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return (double)clock() / CLOCKS_PER_SEC;
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct ImgOverride {
    int chain[3];
    int depth;
    size_t off;
    char rel[REL_MAX];
    uint8_t* tim;
    size_t len;
    int resolved;
    size_t origLen;
    ImgHints hints;
};

// A sprite archive's members resolve on first use against these bytes.
struct ImgLazy {
    const uint8_t* file;
    size_t len;
    const char* discPath;
};

struct ImgOverrides {
    std::vector<ImgOverride> v;
    int applied = 0;
    ImgLazy lazy = {};
};

struct OvFile {
    char path[104];
    uint32_t lba;
    uint32_t size;
    uint8_t* file;
    uint8_t* sheet;
    size_t sheetLen;
    int loaded;
    int kind;  // 1 field sprite archive
    ImgOverrides ov;
    uint64_t mix;
    unsigned epoch;
};

// A data-folder manifest, parsed once and read again when the data folder
// changed or, where its file is watched, when that file did: another file in
// its place (the writer renames a new one over it), a new size or time.
struct CachedManifest {
    std::string path;
    int64_t mtimeNs = -1, size = -1;
    uint64_t inode = 0;
    int have = 0;
    TdManifest man = {};
};

// A layer's PNGs below its images folder, by lower-case relative path.
struct SrcEntry {
    std::string key, real;
};
struct SrcIndex {
    std::string root;
    std::vector<SrcEntry> e;
};

struct State {
    int present = 0;
    std::vector<OvFile> files;
    bool listed = false;
    int last = -1;
    unsigned epoch = 1;
    double epochAt = 0;
    std::vector<SrcIndex> indexes;
    ImgMenuHooks menu = {}, stage = {};
    ImgPartnerHooks partner = {};
    CachedManifest sprMan, imgMan, cardMan;
    ~State();
} g;

void freeOverrides(ImgOverrides* o) {
    for (ImgOverride& m : o->v) free(m.tim);
    o->v.clear();
    o->applied = 0;
    o->lazy = ImgLazy{};
}

// The files' bytes are kept for the whole run; they go with the table at the
// program's end, so that no copy outlives the only pointers to it.
State::~State() {
    for (OvFile& f : files) {
        freeOverrides(&f.ov);
        free(f.file);
        free(f.sheet);
    }
}

std::string lower(std::string s) {
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

struct IdxWalk {
    SrcIndex* ix;
    std::string folder;  // the images folder's own name, which the key leaves out
};

// A link that leads out of its layer's folder is refused, as every lookup of
// a mod file refuses it: neither indexed nor walked.
int idxVisit(void* ctx, const ModWalkEntry& e) {
    IdxWalk* w = (IdxWalk*)ctx;
    const size_t n = strlen(e.name);
    if (e.rel.size() > KEY_MAX) return MW_PASS;
    if (n > 4 && strcasecmp(e.name + n - 4, ".png") == 0) {
        w->ix->e.push_back({lower(e.rel), w->folder + "/" + e.rel});
        return MW_PASS;
    }
    return e.dir ? MW_ENTER : MW_PASS;
}

// The images folder of a root: "images" itself, else its match without case.
std::string imagesDirOf(const std::string& root) {
    struct stat st;
    if (stat((root + "/images").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "images";
    DIR* d = opendir(root.c_str());
    std::string found;
    while (d && found.empty())
        if (dirent* de = readdir(d)) {
            if (strcasecmp(de->d_name, "images") == 0) found = de->d_name;
        } else {
            break;
        }
    if (d) closedir(d);
    return found;
}

// Two paths below root that differ only in case, by the first folder or
// file where they part: the first in byte order is the one found.
void sayTwins(const char* root, const std::string& a, const std::string& b) {
    size_t at = 0;
    for (size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; i++)
        if (a[i] == '/') at = i + 1;
    const std::string dir = std::string(root) + "/" + a.substr(0, at ? at - 1 : 0);
    const size_t endA = a.find('/', at), endB = b.find('/', at);
    const std::string first = a.substr(at, endA - at);
    assetSayCaseTwins(at ? dir.c_str() : root, first.c_str(), b.substr(at, endB - at).c_str(), first.c_str());
}

const SrcIndex* idxFor(const char* root) {
    if (!root || strlen(root) >= 1100) return nullptr;
    for (const SrcIndex& ix : g.indexes)
        if (ix.root == root) return &ix;
    SrcIndex ix;
    ix.root = root;
    const std::string img = imagesDirOf(root);
    if (!img.empty() && !assetFileRefused((std::string(root) + "/" + img).c_str())) {
        IdxWalk walk = {&ix, img};
        ModWalk w = {root, nullptr, IDX_DEPTH, 1, idxVisit, &walk, {}};
        modWalkRun(&w, std::string(root) + "/" + img);
        modWalkSay(kLogImages, w);
    }
    // Of names that differ only in case, the first in byte order is found,
    // and a mod's are said.
    std::sort(ix.e.begin(), ix.e.end(),
              [](const SrcEntry& a, const SrcEntry& b) { return a.key < b.key || (a.key == b.key && a.real < b.real); });
    const char* data = assetDataDir();
    for (size_t i = 1; i < ix.e.size() && !(data && strcmp(root, data) == 0); i++)
        if (ix.e[i].key == ix.e[i - 1].key) sayTwins(root, ix.e[i - 1].real, ix.e[i].real);
    g.indexes.push_back(std::move(ix));
    return &g.indexes.back();
}

void indexSources() {
    g.indexes.clear();
    const double t0 = overrideNowSeconds();
    int pngs = 0;
    AssetLayer l;
    for (int i = 0; assetLayerAt(i, &l); i++)
        if (const SrcIndex* ix = idxFor(l.root)) pngs += (int)ix->e.size();
    if (plogOn(kLogImages, 1))
        plogLine(kLogImages, "source index: %d PNGs in %d mod(s) and the data folder, %.3f s\n", pngs, modsCount(),
                 overrideNowSeconds() - t0);
}

const char* layerLabel(const AssetLayer& l) { return l.mod < 0 ? "data (edited)" : l.label; }

// The source of name rel in layer l: 1 with its full path.
int sourcePath(const AssetLayer& l, const char* rel, char* path, size_t cap) {
    if (strncmp(rel, "cards/", 6) == 0) return assetLayerFile(&l, "cards", rel + 6, path, cap);
    const int partner = sprPartnerOf(rel);
    if (partner >= 0) {
        const char* last = strrchr(rel, '/');
        return g.partner.fieldFile && g.partner.fieldFile(partner, &l, last ? last + 1 : rel, path, cap) ? 1 : 0;
    }
    if (strncmp(rel, "sprites/", 8) == 0) return assetLayerFile(&l, "sprites", rel + 8, path, cap);
    const SrcIndex* ix = idxFor(l.root);
    if (!ix) return 0;
    const std::string key = lower(rel);
    auto it = std::lower_bound(ix->e.begin(), ix->e.end(), key,
                               [](const SrcEntry& e, const std::string& k) { return e.key < k; });
    if (it == ix->e.end() || it->key != key) return 0;
    const int n = snprintf(path, cap, "%s/%s", l.root, it->real.c_str());
    return n > 0 && (size_t)n < cap ? 1 : 0;
}

// A member and the disc's picture it stands for.
struct Member {
    const ImgOverride* m;
    const uint8_t* tim;
};

// Whether layer l holds a picture of the member that the substitution
// takes (asked of the mods passed over, in silence).
int takesSource(void* ctx, const AssetLayer* l) {
    const Member* w = (const Member*)ctx;
    char path[1400];
    uint8_t* png = nullptr;
    size_t pl = 0;
    if (!sourcePath(*l, w->m->rel, path, sizeof path) || imgPictureRead(path, &png, &pl, nullptr, 0) <= 0) return 0;
    uint8_t* out = nullptr;
    const bool took = imgSubstitute(w->tim, w->m->origLen, &w->m->hints, png, pl, &out, nullptr, 0) == 0;
    free(out);
    free(png);
    return took;
}

struct BuildCtx {
    HintCtx hc;
    FcCtx fc;
    ImgOverrides* o;
    const char* discPath;
    const TdManifest* man;
    int cardFile, piecesOnly, partnerFile, menuFile, stageFile;
    const uint8_t* sheet;
    size_t sheetLen;
    bool failed;
};

// The first acceptable source of m in the layers, substituted into tim.
// A data-folder PNG counts only where it differs from what was exported
// (its entry in man, named without the topic's first component when
// strip is set); sprite frames are announced per archive, so only their
// data-folder overrides are logged here.
void tryLayers(ImgOverrides* o, ImgOverride* m, const uint8_t* tim, const TdManifest* man, bool strip, bool quietMods) {
    AssetLayer l;
    for (int s = 0; !m->tim && m->rel[0] && assetLayerAt(s, &l); s++) {
        char path[1400];
        if (!sourcePath(l, m->rel, path, sizeof path)) continue;
        uint8_t* png = nullptr;
        size_t pl = 0;
        if (imgPictureRead(path, &png, &pl, nullptr, 0) <= 0) continue;
        if (l.mod < 0 && sprPartnerOf(m->rel) < 0) {
            const char* name = strip ? strchr(m->rel, '/') + 1 : m->rel;
            const char* rec = man ? tdManifestFind(man, name) : nullptr;
            char cur[17];
            tdHashHex(tdHash(png, pl), cur);
            if (tdFileState(1, rec, cur) != TD_FILE_EDITED) {
                free(png);
                continue;
            }
        }
        char why[160];
        uint8_t* out = nullptr;
        if (imgSubstitute(tim, m->origLen, &m->hints, png, pl, &out, why, sizeof why) != 0) {
            plogLine(kLogImages, "%s rejected: %s\n", path, why);
        } else {
            m->tim = out;
            m->len = m->origLen;
            o->applied++;
            if (!quietMods || l.mod < 0) plogLine(kLogImages, "override %s from %s\n", m->rel, layerLabel(l));
            Member taken = {m, tim};
            modsOverrideOfLayers(path, s, takesSource, &taken);
        }
        free(png);
    }
}

// The re-packers patch the replacement, or a fresh copy of the disc member
// that becomes the replacement once any of them changed it.
void runHooks(BuildCtx* b, ImgOverride* m, const uint8_t* tim) {
    if (!b->partnerFile && !b->menuFile && !b->stageFile) return;
    uint8_t* t = m->tim;
    if (!t) {
        t = (uint8_t*)malloc(m->origLen);
        if (!t) return;
        memcpy(t, tim, m->origLen);
    }
    int changed = 0;
    if (b->partnerFile && g.partner.patch)
        changed |= g.partner.patch(b->discPath, m->chain, m->depth, t, m->origLen, b->sheet, b->sheetLen) != 0;
    if (b->menuFile && g.menu.patch) changed |= g.menu.patch(b->discPath, m->chain, m->depth, t, m->origLen) != 0;
    if (b->stageFile && g.stage.patch) changed |= g.stage.patch(b->discPath, m->chain, m->depth, t, m->origLen) != 0;
    if (m->tim) return;
    if (!changed) {
        free(t);
        return;
    }
    m->tim = t;
    m->len = m->origLen;
    b->o->applied++;
}

void onBuild(BuildCtx* b, const int* chain, int depth, const uint8_t* tim, size_t len, size_t off) {
    ImgOverride m = {};
    uint16_t pal4[16];
    pairFor(&b->hc, &b->fc, chain[0]);
    if (hintsFor(&b->hc, chain, depth, tim, len, &m.hints, pal4) != 0) return;
    // Substitution never reads the palette: it only writes where it lay.
    m.hints.pal = nullptr, m.hints.nPal = 0;
    for (int i = 0; i < depth; i++) m.chain[i] = chain[i];
    m.depth = depth;
    m.off = off;
    m.origLen = len;
    m.resolved = 1;
    if (b->cardFile) {
        char folder[8];
        const int id = chain[0] <= 63 ? imgCardId(b->discPath, chain[0]) : 0;
        if (id && imgCardFolder(id, folder, sizeof folder) == 0) snprintf(m.rel, sizeof m.rel, "cards/%s/face.png", folder);
    } else if (!b->piecesOnly) {
        if (imgImageName(b->discPath, chain, depth, m.rel, sizeof m.rel) != 0) m.rel[0] = 0;
    }
    tryLayers(b->o, &m, tim, b->man, b->cardFile, false);
    runHooks(b, &m, tim);
    try {
        b->o->v.push_back(m);
    } catch (...) {
        free(m.tim);
        b->failed = true;
    }
}

int onBuildOff(void* ctx, const int* chain, int depth, const uint8_t* tim, size_t len, size_t off) {
    BuildCtx* b = (BuildCtx*)ctx;
    onBuild(b, chain, depth, tim, len, off);
    return b->failed ? 1 : 0;
}

bool readManifest(const std::string& path, TdManifest* man) {
    uint8_t* text = nullptr;
    size_t tl = 0;
    if (fileReadWhole(path.c_str(), FILE_JSON, &text, &tl, nullptr, 0) <= 0) return false;
    char err[160];
    const bool ok = tdManifestParse((const char*)text, tl, man, err, sizeof err) == 0;
    free(text);
    if (!ok) tdManifestFree(man);
    return ok;
}

void forgetManifest(CachedManifest* c) {
    if (c->have) tdManifestFree(&c->man);
    *c = CachedManifest{};
}

// The manifest of a data-folder topic, current.
const TdManifest* cachedManifest(CachedManifest* c, const char* topic, bool watch) {
    const char* data = imgDataDir();
    const std::string path = data && data[0] ? std::string(data) + "/" + topic + "/manifest.json" : "";
    struct stat st;
    const bool there = !path.empty() && stat(path.c_str(), &st) == 0;
    const int64_t mt = there ? (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec : -1;
    const int64_t sz = there ? (int64_t)st.st_size : -1;
    const uint64_t inode = there ? (uint64_t)st.st_ino : 0;
    const bool stale = c->path != path || (watch && (mt != c->mtimeNs || sz != c->size || inode != c->inode));
    if (stale) {
        forgetManifest(c);
        c->have = there && readManifest(path, &c->man);
        c->path = path, c->mtimeNs = mt, c->size = sz, c->inode = inode;
    }
    return c->have ? &c->man : nullptr;
}

// Sprite frames resolve one by one, so their manifest is looked at again
// only under hot reload.
const TdManifest* spriteManifest() { return cachedManifest(&g.sprMan, "sprites", modsHotReload()); }

void sortIndex(ImgOverrides* o) {
    std::stable_sort(o->v.begin(), o->v.end(), [](const ImgOverride& x, const ImgOverride& y) { return x.off < y.off; });
}

int imgOverridesBuild(ImgOverrides* o, const char* discPath, const uint8_t* file, size_t len, const uint8_t* sheet,
                      size_t sheetLen) {
    freeOverrides(o);
    BuildCtx b = {};
    b.o = o;
    b.discPath = discPath;
    b.sheet = sheet;
    b.sheetLen = sheetLen;
    b.partnerFile = g.partner.begin && g.partner.begin(discPath);
    b.cardFile = imgIsCardFile(discPath);
    b.piecesOnly = imgIsMenuScreen(discPath) || imgIsStageMask(discPath);
    b.menuFile = g.menu.begin && g.menu.begin(discPath, file, len, sheet, sheetLen);
    b.stageFile = imgIsStageMask(discPath) && g.stage.begin && g.stage.begin(discPath, file, len, sheet, sheetLen);
    hintInit(&b.hc, discPath, file, len, sheet, sheetLen);
    fcInit(&b.fc, discPath, file, len);
    // Looked at for every file built: other exporters may rewrite a manifest
    // while the game runs.
    b.man = b.cardFile ? cachedManifest(&g.cardMan, "cards", true) : cachedManifest(&g.imgMan, "images", true);
    if (b.cardFile) {
        for (int i = 0; i < 64 && (size_t)(i + 1) * CARD_REC <= len && !b.failed; i++) {
            const size_t at = (size_t)i * CARD_REC + CARD_TIM_AT;
            ImgTim t;
            if (imgTimParse(file + at, CARD_TIM, &t) == 0) onBuild(&b, &i, 1, file + at, CARD_TIM, at);
        }
    } else {
        imgWalkOff(file, len, onBuildOff, &b);
    }
    if (b.menuFile && g.menu.end) g.menu.end(discPath);
    if (b.stageFile && g.stage.end) g.stage.end(discPath);
    fcFree(&b.fc);
    hintFree(&b.hc);
    sortIndex(o);
    return o->applied;
}

void resolveOverride(ImgOverrides* o, ImgOverride* m) {
    if (m->resolved) return;
    m->resolved = 1;
    if (!o->lazy.file || m->off > o->lazy.len || m->origLen > o->lazy.len - m->off) return;
    m->hints = ImgHints{4, nullptr, 0, 0, 0, 0};
    tryLayers(o, m, o->lazy.file + m->off, spriteManifest(), true, true);
}

int imgSpriteOverridesBuild(ImgOverrides* o, const char* discPath, const uint8_t* file, size_t len) {
    freeOverrides(o);
    o->lazy = ImgLazy{file, len, discPath};
    std::vector<SprEntry> e(1024);
    const int n = sprTable(file, len, e.data(), (int)e.size());
    AssetLayer l;
    const int layers = assetLayerCount();
    std::vector<int> perLayer(layers > 0 ? layers : 1, 0);
    int sourced = 0;
    char name[REL_MAX] = "";
    for (int i = 0; i < n; i++) {
        ImgTim t;
        ImgOverride m = {};
        if (imgTimParse(file + e[i].off, e[i].len, &t) != 0 || sprName(discPath, i, nullptr, m.rel, sizeof m.rel) != 0)
            continue;
        m.chain[0] = i;
        m.depth = 1;
        m.off = e[i].off;
        m.origLen = e[i].len;
        m.resolved = 1;
        for (int s = 0; s < layers && assetLayerAt(s, &l); s++) {
            char path[1400];
            if (!sourcePath(l, m.rel, path, sizeof path)) continue;
            if (m.resolved) sourced++;
            m.resolved = 0;
            perLayer[s]++;
        }
        snprintf(name, sizeof name, "%s", m.rel);
        o->v.push_back(m);
    }
    const char* slash = strrchr(name, '/');
    for (int s = 0; s < layers && assetLayerAt(s, &l); s++)
        if (l.mod >= 0 && perLayer[s])
            plogLine(kLogImages, "override %.*s/<EEE>.png (%d) from %s\n", slash ? (int)(slash - name) : 0, name, perLayer[s],
                     layerLabel(l));
    sortIndex(o);
    return sourced;
}

// The fingerprint of a file's sources. Nanosecond modification times catch a
// same-size edit made within one second.
uint64_t imgOverridesMix(const ImgOverrides* o) {
    uint64_t sum = 0;
    AssetLayer l;
    for (size_t i = 0; i < o->v.size(); i++) {
        if (!o->v[i].rel[0]) continue;
        for (int s = 0; assetLayerAt(s, &l); s++) {
            char path[1400];
            struct stat st;
            if (!sourcePath(l, o->v[i].rel, path, sizeof path) || stat(path, &st) != 0) continue;
            const uint64_t t = (uint64_t)st.st_mtim.tv_sec * 1000000000ull + (uint64_t)st.st_mtim.tv_nsec;
            sum += (2 * (uint64_t)i + 3 + 1000 * (uint64_t)s) * (t * 31 + (uint64_t)st.st_size) + 1;
        }
    }
    return sum & 0x3FFFFFFFFFFFFFFFull;
}

void scanOnce() {
    if (g.listed) return;
    g.listed = true;
    PfsFile* files = nullptr;
    const int n = listDat(&files);
    for (int i = 0; i < n; i++) {
        if (!isArtFile(files[i].path)) continue;
        OvFile f = {};
        snprintf(f.path, sizeof f.path, "%s", files[i].path);
        f.lba = files[i].lba;
        f.size = files[i].size;
        f.kind = sprIsSpriteFile(f.path);
        g.files.push_back(std::move(f));
    }
    free(files);
}

void rebuildFile(OvFile* f) {
    if (f->kind == 1)
        imgSpriteOverridesBuild(&f->ov, f->path, f->file, f->size);
    else
        imgOverridesBuild(&f->ov, f->path, f->file, f->size, f->sheet, f->sheetLen);
    f->mix = imgOverridesMix(&f->ov);
}

// First use of a file: its bytes and sheet from the disc image, then its
// overrides. False when the file cannot be read (now and later).
bool loadFile(OvFile* f) {
    if (!f->loaded) {
        f->loaded = 1;
        f->file = pfsDiscRead(f->lba, f->size);
        if (!f->file) return false;
        if (f->kind != 1) f->sheet = imgReadSheetOf(f->path, &f->sheetLen);
        rebuildFile(f);
        f->epoch = g.epoch;
    }
    return f->file != nullptr;
}

OvFile* ovFileFor(int32_t lba) {
    if (!g.present) return nullptr;
    scanOnce();
    OvFile* f = nullptr;
    if (g.last >= 0 && g.files[g.last].lba == (uint32_t)lba) {
        f = &g.files[g.last];
    } else {
        for (size_t i = 0; i < g.files.size(); i++)
            if (g.files[i].lba == (uint32_t)lba) g.last = (int)i;
        if (g.last < 0 || g.files[g.last].lba != (uint32_t)lba) return nullptr;
        f = &g.files[g.last];
    }
    if (!f->loaded) return loadFile(f) ? f : nullptr;
    if (!f->file) return nullptr;
    if (modsHotReload()) {
        if (modsReloadDue(g.epochAt)) {
            g.epoch++;
            g.epochAt = modsReloadClock();
            g.indexes.clear();
        }
        if (f->epoch != g.epoch) {
            f->epoch = g.epoch;
            if (imgOverridesMix(&f->ov) != f->mix) rebuildFile(f);
        }
    }
    return f;
}

ImgOverride* imgOverrideGet(ImgOverrides* o, size_t off) {
    auto it = std::lower_bound(o->v.begin(), o->v.end(), off, [](const ImgOverride& m, size_t k) { return m.off < k; });
    if (it == o->v.end() || it->off != off) return nullptr;
    resolveOverride(o, &*it);
    return &*it;
}

bool pictureFolders(int mod) {
    char path[1400];
    for (const char* t : {"images", "menus", "stages", "cards", "sprites", "partners"})
        if (assetModDir(mod, t, "", path, sizeof path)) return true;
    return false;
}

// The folder of mod's frames of the sprite archive at path (sprites/<name>/,
// or a disc partner's partners/<name>/field/) into dir, with its name.
bool spriteFolderOf(const char* path, int mod, char* folder, size_t folderCap, char* dir, size_t cap) {
    if (sprFolder(path, folder, folderCap) != 0) return false;
    const int partner = sprPartnerOf(path);
    return partner >= 0 ? g.partner.fieldDir && g.partner.fieldDir(partner, mod, dir, cap)
                        : assetModDir(mod, "sprites", folder, dir, cap);
}

// A mod's frame files that name no image of the archive are never used: in
// sprites/<name>/, or a disc partner's in partners/<name>/field/.
void checkSpriteFolder(const char* path, const uint8_t* file, uint32_t size) {
    char folder[48], dir[1400];
    std::vector<SprEntry> e(1024);
    const int n = sprTable(file, size, e.data(), (int)e.size());
    for (int mod = 0; mod < modsCount(); mod++) {
        if (!spriteFolderOf(path, mod, folder, sizeof folder, dir, sizeof dir)) continue;
        DIR* d = opendir(dir);
        while (d)
            if (dirent* de = readdir(d)) {
                const char* nm = de->d_name;
                if (strlen(nm) != 7 || !isdigit((unsigned char)nm[0]) || !isdigit((unsigned char)nm[1]) ||
                    !isdigit((unsigned char)nm[2]) || strcasecmp(nm + 3, ".png") != 0)
                    continue;
                const int k = atoi(nm);
                ImgTim t;
                if (k < n && imgTimParse(file + e[k].off, e[k].len, &t) == 0) continue;
                plogLine(kLogImages, "%s/%s is ignored: sprite %s has no frame %d (its frames are %s)\n", dir, nm, folder, k,
                         "the entries that are images; animations and the set table have none");
            } else {
                closedir(d);
                d = nullptr;
            }
    }
}

}  // namespace

int imgPictureRead(const char* path, uint8_t** png, size_t* len, char* why, size_t cap) {
    // A pipe or a folder in a picture's place, or a picture past the limit,
    // is said, not passed over.
    return modsReadFile(path, FILE_PICTURE, png, len, why, cap);
}

int imgPictureDecode(const uint8_t* png, size_t len, PngImage* p, char* why, size_t cap) {
    char pwhy[160] = "";
    if (pngReadIndexed(png, len, p, pwhy, sizeof pwhy) == 0) return 0;
    setWhy(why, cap, "%s", pwhy);
    return -1;
}

int imgSubstitute(const uint8_t* tim, size_t len, const ImgHints* hints, const uint8_t* png, size_t pngLen,
                  uint8_t** out, char* why, size_t whySize) {
    *out = nullptr;
    PngImage p;
    if (imgPictureDecode(png, pngLen, &p, why, whySize) != 0) return -1;
    ImgTim t;
    int rc = -1;
    if (imgTimParse(tim, len, &t) != 0) {
        setWhy(why, whySize, "the original image is not a readable TIM");
        pngImageFree(&p);
        return -1;
    }
    const int bits = t.mode == 1 || (t.mode == 2 && hints && hints->pixelBits == 8) ? 8 : 4;
    const int colors = bits == 8 ? 256 : 16, per = 16 / bits;
    const int w = t.iw * per, h = t.ih;
    int maxIdx = 0;
    for (size_t i = 0; i < (size_t)p.w * p.h; i++) maxIdx = std::max(maxIdx, (int)p.px[i]);
    if (p.w != w || p.h != h) {
        setWhy(why, whySize, "size %dx%d, the original is %dx%d", p.w, p.h, w, h);
    } else if (p.nPal > colors) {
        // The palette is what is written over the original's, so its entries
        // count, used or not.
        setWhy(why, whySize, "%d palette entries, the original has at most %d (%d-bit); every entry counts, used or not",
               p.nPal, colors, bits);
    } else if (maxIdx >= colors) {
        setWhy(why, whySize, "pixel index %d out of range, the original has %d colors", maxIdx, colors);
    } else if (!(*out = (uint8_t*)malloc(len))) {
        setWhy(why, whySize, "out of memory");
    } else {
        uint8_t* c = *out;
        memcpy(c, tim, len);
        uint8_t* img = c + (t.img - tim);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                uint8_t* hw = img + 2 * ((size_t)y * t.iw + x / per);
                const int shift = (x % per) * bits, mask = (bits == 8 ? 0xFF : 0xF) << shift;
                leSet16(hw, (uint16_t)((leU16(hw) & ~mask) | (p.px[(size_t)y * w + x] << shift)));
            }
        uint8_t* pal = nullptr;
        int room = 0;
        if (t.mode < 2 && t.clut) {
            pal = c + (t.clut - tim);
            room = std::min(t.cw, colors);
        } else if (t.mode == 2 && bits == 4 && hints && hints->palAt && hints->palY >= 0 && hints->palY < t.ih &&
                   hints->palX >= 0 && hints->palX + 16 <= t.iw) {
            pal = img + 2 * ((size_t)hints->palY * t.iw + hints->palX);
            room = 16;
        }
        for (int i = 0; pal && i < std::min(room, p.nPal); i++) {
            const uint8_t a = i < p.nAlpha ? p.alpha[i] : 255;
            leSet16(pal + 2 * i, imgColor16(p.rgb + 3 * i, a, leU16(pal + 2 * i)));
        }
        rc = 0;
    }
    pngImageFree(&p);
    return rc;
}

void imgOverridesStart(const char*) {
    g.present = 1;
    // The start before this has just rewritten the images manifest; the
    // others are read afresh as well.
    for (CachedManifest* c : {&g.sprMan, &g.imgMan, &g.cardMan}) forgetManifest(c);
    indexSources();
}

void imgOverridesRescan() { g.indexes.clear(); }

void imgOverridesReset() {
    for (OvFile& f : g.files) {
        freeOverrides(&f.ov);
        free(f.file);
        free(f.sheet);
    }
    for (CachedManifest* c : {&g.sprMan, &g.imgMan, &g.cardMan}) forgetManifest(c);
    const ImgMenuHooks menu = g.menu, stage = g.stage;
    const ImgPartnerHooks partner = g.partner;
    g = State{};
    // The re-packers own their hooks: they clear them when they reset.
    g.menu = menu, g.stage = stage, g.partner = partner;
}

const uint8_t* imgOverrideTim(int32_t lba, int32_t off, int32_t* len) {
    OvFile* f = ovFileFor(lba);
    if (!f || off < 0) return nullptr;
    const ImgOverride* it = imgOverrideGet(&f->ov, (size_t)off);
    if (!it) return nullptr;
    if (plogOn(kLogImages, 2)) plogLine(kLogImages, "load %s (%s)\n", it->rel[0] ? it->rel : "<piece page>", it->tim ? "override" : "disc");
    if (!it->tim) return nullptr;
    if (len) *len = (int32_t)it->len;
    return it->tim;
}

int imgFileOverridden(int32_t lba) {
    OvFile* f = ovFileFor(lba);
    return f && f->ov.applied > 0 ? 1 : 0;
}

void imgSetMenuHooks(const ImgMenuHooks* hooks) { g.menu = hooks ? *hooks : ImgMenuHooks{}; }
void imgSetStageHooks(const ImgMenuHooks* hooks) { g.stage = hooks ? *hooks : ImgMenuHooks{}; }
void imgSetPartnerHooks(const ImgPartnerHooks* hooks) { g.partner = hooks ? *hooks : ImgPartnerHooks{}; }
const ImgMenuHooks* imgGetMenuHooks() { return &g.menu; }
const ImgMenuHooks* imgGetStageHooks() { return &g.stage; }
const ImgPartnerHooks* imgGetPartnerHooks() { return &g.partner; }

int imgPictureNamed(const char* rel, int* file) {
    *file = 0;
    if (!g.present || !g.listed || !rel) return -1;
    const char* slash = strrchr(rel, '/');
    const std::string stem(rel, slash ? size_t(slash - rel) : 0);
    for (const OvFile& f : g.files) {
        const size_t n = strlen(f.path);
        if (f.kind == 1 || n < 12 || strncmp(f.path, "AAA/DAT/", 8) != 0 || lower(std::string(f.path + 8, n - 12)) != stem)
            continue;
        *file = imgIsCardFile(f.path) ? 3 : imgIsMenuScreen(f.path) || imgIsStageMask(f.path) ? 2 : 1;
        for (const ImgOverride& m : f.ov.v)
            if (strcmp(m.rel, rel) == 0) return 1;
    }
    return 0;
}

void imgSayStrayFrames() {
    if (!g.present) return;
    scanOnce();
    for (const OvFile& f : g.files) {
        char folder[48], dir[1400];
        bool held = false;
        for (int mod = 0; f.kind == 1 && mod < modsCount() && !held; mod++)
            held = spriteFolderOf(f.path, mod, folder, sizeof folder, dir, sizeof dir);
        if (!held) continue;
        // The archive is read for its table alone: the game builds its
        // frames when it first draws it.
        uint8_t* file = f.file ? nullptr : pfsDiscRead(f.lba, f.size);
        if (f.file || file) checkSpriteFolder(f.path, f.file ? f.file : file, f.size);
        free(file);
    }
}

int imgValidateMods() {
    if (!g.present) return -1;
    bool any = false;
    for (int mod = 0; mod < modsCount() && !any; mod++) any = pictureFolders(mod);
    if (!any) return 0;
    scanOnce();
    int built = 0;
    for (OvFile& f : g.files) {
        if (f.loaded) {
            if (!f.file) continue;
            rebuildFile(&f);
        } else if (!loadFile(&f)) {
            continue;
        }
        built++;
        if (f.kind != 1) continue;
        for (ImgOverride& m : f.ov.v) resolveOverride(&f.ov, &m);
        checkSpriteFolder(f.path, f.file, f.size);
    }
    return built;
}
