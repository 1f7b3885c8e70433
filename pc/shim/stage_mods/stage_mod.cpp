// Stage tile overrides. Each tile's answer is cached after its first
// resolution; in a new check epoch (hot reload) the sources are stat'ed again
// and the tile is resolved anew only when their signature changed. Layers are
// asked in priority order: the last mod first, the data folder's edited
// export last, then the disc.
#include "pc/stage_mod.h"

#include "pc/file_limits.h"
#include "pc/images.h"
#include "pc/manifest.h"
#include "pc/mod_overrides.h"
#include "pc/mods.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/png_read.h"
#include "pc/port_paths.h"
#include "pc/stage_export.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unordered_map>
#include <vector>

namespace {

enum { HEADER_SECTOR = 2048, TIM_MAX = 0x100000, PATH_CAP = 1300, KEY_CAP = 24 };
const uint64_t SIG_START = 0x5354474D4F440001ull, SIG_PRIME = 0x100000001B3ull;

struct Pack {
    int64_t lba;
    char key[KEY_CAP];
    int32_t width;
    int32_t ok;
};

struct Entry {
    uint64_t sig;
    uint32_t epoch;
    uint8_t* tim;
    size_t len;
};

char gDir[PATH_CAP];
StageModIo gIo;
bool gHaveIo;
std::vector<Pack> gPacks;
int gLast = -1;
// The replacements are kept for the whole run; they go with the cache at the
// program's end, so that none outlives the only pointer to it.
struct Entries : std::unordered_map<uint64_t, Entry> {
    ~Entries() {
        for (auto& kv : *this) free(kv.second.tim);
    }
};
Entries gEntries;
uint32_t gEpoch = 1;
double gEpochAt;  // modsReloadClock time of the last look
TdManifest gMan;
bool gManLoaded;

void dropManifest() {
    if (gManLoaded) tdManifestFree(&gMan);
    gManLoaded = false;
}

const TdManifest* manifest() {
    if (gManLoaded) return &gMan;
    gMan = TdManifest{};
    char path[PATH_CAP + 32];
    uint8_t* text = nullptr;
    size_t len = 0;
    char err[160];
    if (!gDir[0] || !portJoin(path, sizeof path, gDir, "stages/manifest.json") ||
        fileReadWhole(path, FILE_JSON, &text, &len, nullptr, 0) <= 0 ||
        tdManifestParse((const char*)text, len, &gMan, err, sizeof err) != 0)
        gMan = TdManifest{};
    free(text);
    gManLoaded = true;
    return &gMan;
}

// The pack starting at lba, or -1 when it has no usable name or header.
int packOf(int64_t lba) {
    if (gLast >= 0 && gPacks[size_t(gLast)].lba == lba) return gPacks[size_t(gLast)].ok ? gLast : -1;
    int found = -1;
    for (size_t i = 0; i < gPacks.size() && found < 0; i++)
        if (gPacks[i].lba == lba) found = int(i);
    if (found < 0) {
        Pack p = {lba, "", 0, 0};
        char name[64];
        uint8_t head[HEADER_SECTOR];
        PackHeader h;
        char err[160];
        // The key is accepted by the pack-name rule, so a crafted name never
        // reaches outside the stages topic.
        if (gHaveIo && gIo.pack(gIo.ud, lba, name, sizeof name) && stagePackKey(name, p.key, sizeof p.key) &&
            gIo.header(gIo.ud, lba, head) && stagePackParse(head, sizeof head, &h, err, sizeof err) == 0) {
            p.width = h.width;
            p.ok = 1;
        }
        gPacks.push_back(p);
        found = int(gPacks.size() - 1);
    }
    gLast = found;
    return gPacks[size_t(found)].ok ? found : -1;
}

void tileRel(const Pack& p, int32_t tile, char* name, size_t nameCap, char* rel, size_t relCap) {
    stageTileName(p.width, tile, name, nameCap);
    snprintf(rel, relCap, "%.4s/tiles/%s", p.key, name);
}

// Modification time with nanoseconds, so a same-size edit within a second is seen.
uint64_t signature(const char* rel) {
    uint64_t h = SIG_START;
    for (int i = 0; i < assetLayerCount(); i++) {
        AssetLayer layer;
        char path[PATH_CAP];
        struct stat st;
        if (assetLayerAt(i, &layer) && assetLayerFile(&layer, "stages", rel, path, sizeof path) &&
            stat(path, &st) == 0) {
            const uint64_t when = uint64_t(st.st_mtim.tv_sec) * 1000000000ull + uint64_t(st.st_mtim.tv_nsec);
            h ^= when * 31 + uint64_t(st.st_size) + 1;
        }
        h *= SIG_PRIME;
    }
    return h;
}

bool pristineExport(const char* rel, const uint8_t* bytes, size_t len) {
    char cur[17];
    tdHashHex(tdHash(bytes, len), cur);
    return tdFileState(1, tdManifestFind(manifest(), rel), cur) == TD_FILE_PRISTINE;
}

struct DiscTile {
    const uint8_t* tim;
    size_t len;
};

// Whether the tile at path would go into the disc's, asked in silence of
// the mods passed over.
int tileTakes(void* ctx, const char* path) {
    const DiscTile* d = static_cast<const DiscTile*>(ctx);
    uint8_t* png = nullptr;
    size_t pngLen = 0;
    uint8_t* out = nullptr;
    const bool took = imgPictureRead(path, &png, &pngLen, nullptr, 0) > 0 &&
                      imgSubstitute(d->tim, d->len, nullptr, png, pngLen, &out, nullptr, 0) == 0;
    free(out);
    free(png);
    return took;
}

void resolve(Entry& e, const Pack& p, const char* name, const char* rel, const uint8_t* disc) {
    free(e.tim);
    e.tim = nullptr;
    for (int i = 0; i < assetLayerCount() && !e.tim; i++) {
        AssetLayer layer;
        char path[PATH_CAP];
        uint8_t* png = nullptr;
        size_t pngLen = 0;
        char why[200] = "";
        if (!assetLayerAt(i, &layer) || !assetLayerFile(&layer, "stages", rel, path, sizeof path)) continue;
        if (imgPictureRead(path, &png, &pngLen, why, sizeof why) <= 0) {
            if (why[0]) plogLine(kLogImages, "%s rejected: %s\n", path, why);
            continue;
        }
        const bool data = layer.mod < 0;
        if (!(data && pristineExport(rel, png, pngLen))) {
            uint8_t* out = nullptr;
            if (imgSubstitute(disc, e.len, nullptr, png, pngLen, &out, why, sizeof why) != 0) {
                plogLine(kLogImages, "%s rejected: %s\n", path, why);
            } else {
                e.tim = out;
                if (plogOn(kLogImages, PLOG_MODS))
                    plogLine(kLogImages, "override stages/%.4s/tiles/%s from %s\n", p.key, name,
                             data ? "data (edited)" : layer.label);
                DiscTile tile = {disc, e.len};
                modsOverrideOfLayerFile(path, i, "stages", rel, tileTakes, &tile);
            }
        }
        free(png);
    }
}

void freeAll() {
    for (auto& kv : gEntries) free(kv.second.tim);
    gEntries.clear();
    gPacks.clear();
    gLast = -1;
    dropManifest();
}

bool tileFileName(const char* n) {
    return strlen(n) == 9 && n[0] >= '0' && n[0] <= '9' && n[1] >= '0' && n[1] <= '9' && n[2] == '_' && n[3] >= '0' &&
           n[3] <= '9' && n[4] >= '0' && n[4] <= '9' && strcasecmp(n + 5, ".png") == 0;
}

bool stageFolderName(const char* n) {
    return strlen(n) == 4 && (n[0] == 's' || n[0] == 'S') && n[1] >= '0' && n[1] <= '9' && n[2] >= '0' && n[2] <= '9' &&
           n[3] >= '0' && n[3] <= '9';
}

// `dir`/`leaf` into `out`; a path too long to hold is said, and what it
// names is left unchecked rather than a shorter path read in its place.
bool joinOrSay(char* out, size_t cap, const char* dir, const char* leaf) {
    if (portJoin(out, cap, dir, leaf)) return true;
    plogLine(kLogImages, "%s/%s not checked: the path is longer than %d characters\n", dir, leaf, int(cap) - 1);
    return false;
}

// Checks one tile file of a mod; the exported tile of the same name must have
// its size (said in the words of the game's reader, which the validation
// runs on the tile the game takes, so that one fault is one line).
void validateTile(const char* path, const char* stage, const char* file, const char* dataDir) {
    uint8_t* bytes = nullptr;
    size_t len = 0;
    char why[160] = "";
    // As the game's read of the tile says it.
    if (modsReadFile(path, FILE_PICTURE, &bytes, &len, why, sizeof why) <= 0) {
        if (why[0]) plogLine(kLogImages, "%s rejected: %s\n", path, why);
        return;
    }
    PngImage mod;
    int rc = pngReadIndexed(bytes, len, &mod, why, sizeof why);
    free(bytes);
    if (rc != 0) {
        plogLine(kLogImages, "%s rejected: %s\n", path, why);
        return;
    }
    if (dataDir && dataDir[0]) {
        char rel[64], exported[PATH_CAP + 64];
        snprintf(rel, sizeof rel, "stages/s%.3s/tiles/%.9s", stage + 1, file);
        PngImage disc;
        if (!portJoin(exported, sizeof exported, dataDir, rel)) {
            plogLine(kLogImages, "%s not checked: the path of its exported tile is longer than %d characters\n", path,
                     int(sizeof exported) - 1);
        } else if (fileReadWhole(exported, FILE_PICTURE, &bytes, &len, nullptr, 0) > 0) {
            if (pngReadIndexed(bytes, len, &disc, why, sizeof why) == 0) {
                if (disc.w != mod.w || disc.h != mod.h)
                    plogLine(kLogImages, "%s rejected: size %dx%d, the original is %dx%d\n", path, mod.w, mod.h, disc.w, disc.h);
                pngImageFree(&disc);
            }
            free(bytes);
        }
    }
    pngImageFree(&mod);
}

}  // namespace

void stageModSetup(const char* dataDir, const StageModIo* io) {
    freeAll();
    // Without the manifest every exported tile counts as edited, which costs
    // a conversion but never shows a wrong picture.
    if (snprintf(gDir, sizeof gDir, "%s", dataDir ? dataDir : "") >= int(sizeof gDir)) {
        plogLine(kLogImages,
                 "%s: the data folder's path is longer than %d characters: its stages/manifest.json is not read\n",
                 dataDir, int(sizeof gDir) - 1);
        gDir[0] = 0;
    }
    gHaveIo = io && io->pack && io->header;
    gIo = gHaveIo ? *io : StageModIo{};
    gEpochAt = modsReloadClock();
}

void stageModRecheck() {
    gEpoch++;
    gEpochAt = modsReloadClock();
    dropManifest();
}

const void* stageModTim(int64_t firstSector, int32_t tile, const void* tim) {
    const int pi = packOf(firstSector);
    if (pi < 0 || !tim || tile < 0) return nullptr;
    const Pack& p = gPacks[size_t(pi)];
    if (modsHotReload() && modsReloadDue(gEpochAt)) stageModRecheck();
    char name[32], rel[64];
    tileRel(p, tile, name, sizeof name, rel, sizeof rel);
    const uint8_t* disc = static_cast<const uint8_t*>(tim);
    const uint64_t id = uint64_t(pi) << 32 | uint32_t(tile);
    auto it = gEntries.find(id);
    if (it == gEntries.end() || it->second.epoch != gEpoch) {
        const uint64_t sig = signature(rel);
        if (it != gEntries.end() && it->second.sig == sig) {
            it->second.epoch = gEpoch;
        } else {
            const size_t len = stageTimLength(disc, TIM_MAX);
            if (!len) return nullptr;
            Entry& e = it != gEntries.end() ? it->second : gEntries[id];
            if (it == gEntries.end()) e = Entry{0, 0, nullptr, 0};
            e.sig = sig;
            e.epoch = gEpoch;
            e.len = len;
            resolve(e, p, name, rel, disc);
            it = gEntries.find(id);
        }
    }
    if (plogOn(kLogImages, PLOG_TRACE))
        plogLine(kLogImages, "load stages/%.4s/tiles/%s (%s)\n", p.key, name, it->second.tim ? "override" : "disc");
    return it->second.tim;
}

int stageModValidate(const char* modDir, const char* modName, const char* dataDir,
                     int (*tileOnDisc)(int stage, int row, int col)) {
    // What a link takes out of the mod is refused, as the game's lookups
    // refuse it, and neither listed nor read.
    char stagesDir[PATH_CAP];
    if (!modDir || !joinOrSay(stagesDir, sizeof stagesDir, modDir, "stages") || assetFileRefused(stagesDir)) return 0;
    DIR* stages = opendir(stagesDir);
    if (!stages) return 0;
    int count = 0;
    while (dirent* s = readdir(stages)) {
        if (!stageFolderName(s->d_name)) continue;
        char stageDir[PATH_CAP];
        DIR* inStage = joinOrSay(stageDir, sizeof stageDir, stagesDir, s->d_name) && !assetFileRefused(stageDir)
                           ? opendir(stageDir)
                           : nullptr;
        while (dirent* t = inStage ? readdir(inStage) : nullptr) {
            if (strcasecmp(t->d_name, "tiles") != 0) continue;
            char tilesDir[PATH_CAP];
            DIR* tiles = joinOrSay(tilesDir, sizeof tilesDir, stageDir, t->d_name) && !assetFileRefused(tilesDir)
                             ? opendir(tilesDir)
                             : nullptr;
            while (dirent* f = tiles ? readdir(tiles) : nullptr) {
                if (modsNameHidden(f->d_name, ".png")) continue;
                if (!tileFileName(f->d_name)) {
                    plogLine(kLogImages, "%s: stages/%s/%s/%s ignored: a tile is <RR>_<CC>.png\n", modName ? modName : "",
                             s->d_name, t->d_name, f->d_name);
                    continue;
                }
                count++;
                // The field asks for a tile by its place in the disc's map:
                // a name that is no tile there is never read.
                const int stage = atoi(s->d_name + 1), row = atoi(f->d_name), col = atoi(f->d_name + 3);
                if (tileOnDisc && tileOnDisc(stage, row, col) == 0) {
                    plogLine(kLogImages,
                             "%s: stages/%s/%s/%s ignored: the disc's map of stage %03d has no tile %.5s "
                             "(data/stages/s%03d/tiles holds its tiles)\n",
                             modName ? modName : "", s->d_name, t->d_name, f->d_name, stage, f->d_name, stage);
                    continue;
                }
                char path[PATH_CAP];
                if (joinOrSay(path, sizeof path, tilesDir, f->d_name) && !assetFileRefused(path))
                    validateTile(path, s->d_name, f->d_name, dataDir);
            }
            if (tiles) closedir(tiles);
        }
        if (inStage) closedir(inStage);
    }
    closedir(stages);
    return count;
}
